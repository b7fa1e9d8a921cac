// A status line that remembers every text it was given.
#pragma once

#include <string>
#include <vector>

#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr::test {

class RecordingStatus final : public StatusLine {
 public:
  void SetStatusText(std::string_view text) override { texts.emplace_back(text); }
  std::string Last() const { return texts.empty() ? std::string() : texts.back(); }
  bool Saw(const std::string& text) const {
    for (const auto& t : texts) {
      if (t == text) return true;
    }
    return false;
  }
  std::vector<std::string> texts;
};

// Records messages with the wait-cursor depth at the time, and checks the cursor's nesting.
class RecordingNotice final : public UserNotice {
 public:
  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
    depthAtMessage.push_back(depth);
  }
  void BeginWaitCursor() override {
    ++depth;
    ++begins;
  }
  void EndWaitCursor() override {
    --depth;
    if (depth < 0) unbalanced = true;
  }
  std::string Last() const { return messages.empty() ? std::string() : messages.back(); }

  std::vector<std::string> messages;
  std::vector<int> depthAtMessage;
  int depth = 0;
  int begins = 0;
  bool unbalanced = false;
};

}  // namespace pxr::test
