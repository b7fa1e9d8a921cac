// The connect loop both probe models share: how many attempts, where later attempts go, and
// when a failure ends the loop at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pxr {

struct ConnectOptions {
  static constexpr int kDefaultAttempts = 10;
  int attempts = kDefaultAttempts;
  // Where later attempts go when the first ones failed (empty: nowhere else; PXR9 network only).
  std::string fallbackSpec;
  int fallbackAfterAttempts = 6;
  // A port that cannot be opened or is busy, or a channel text that names nothing, fails at
  // once instead of being tried again.
  bool stopOnUnusableChannel = false;
};

// Called after each failed connect attempt with its number (1-based) and status.
using AttemptObserver = std::function<void(int attempt, int32_t result)>;

// Up to options.attempts times open(attempt) and, when that worked, readIdentity(); close()
// after each failed attempt. unusable(result) tells when a further attempt cannot help.
// Returns the last status.
template <class Open, class ReadIdentity, class Close, class Unusable>
int32_t RunConnectAttempts(const ConnectOptions& options, Open open, ReadIdentity readIdentity,
                           Close close, Unusable unusable, const AttemptObserver& observer) {
  int32_t result = -1;
  for (int attempt = 1; attempt <= options.attempts; ++attempt) {
    result = open(attempt);
    if (result == 0) result = readIdentity();
    if (result == 0) break;
    close();
    if (observer) observer(attempt, result);
    if (options.stopOnUnusableChannel && unusable(result)) break;
  }
  return result;
}

}  // namespace pxr
