/*
 * Makes the "label ( N% )" progress text and sends it only when the whole percentage changes;
 * Reporter scales 64-bit amounts down to 32 bits for the percentage and passes them on unchanged.
 */
#include "procedure/progress.h"

#include <algorithm>
#include <cstdio>

namespace pxr {

namespace {
constexpr size_t kTextSize = 80;  // the status text's buffer, its terminating NUL included
}  // namespace

void SetProgressText(StatusLine& status, std::string_view label, unsigned percent,
                     ProgressAmount amount) {
  char text[kTextSize];
  const int n = std::snprintf(text, sizeof text, "%.*s ( %u%% )", static_cast<int>(label.size()),
                              label.data(), percent);
  // snprintf returns the untruncated length, so a long label is cut to the buffer's 79 characters;
  // a negative result gives an empty text.
  const size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text - 1);
  status.SetProgress(label, percent, std::string_view(text, length), amount.done, amount.total);
}

void ShowProgress(ProgressState& state, StatusLine& status, std::string_view label, uint32_t done,
                  uint32_t total) {
  ShowProgress(state, status, label, done, total, {done, total});
}

void ShowProgress(ProgressState& state, StatusLine& status, std::string_view label, uint32_t done,
                  uint32_t total, ProgressAmount amount) {
  if (total == 0) return;
  const auto percent = static_cast<uint16_t>(done * 100u / total);
  // ProgressState is shared and never reset, so a new step is not shown until its percentage
  // differs from the last one any step showed.
  if (percent == state.lastPercent) return;
  SetProgressText(status, label, percent, amount);
  state.lastPercent = percent;
}

void Reporter::Progress(std::string_view label, ProgressAmount amount) {
  // done * 100 must stay inside 32 bits.
  uint64_t total = amount.total, done = amount.done;
  while (total > 0x1000000) total >>= 1, done >>= 1;
  ShowProgress(progress, status, label, static_cast<uint32_t>(done), static_cast<uint32_t>(total),
               amount);
}

}  // namespace pxr
