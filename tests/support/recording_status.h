// A status line that remembers every text it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr::test {

// One progress step as SetProgress received it.
struct ProgressStep {
  std::string label;
  unsigned percent = 0;
  std::string text;
  uint64_t done = 0;
  uint64_t total = 0;
};

class RecordingStatus final : public StatusLine {
 public:
  void SetStatusText(std::string_view text) override { texts.emplace_back(text); }
  // Keeps the step, and its text among the texts as the default does.
  void SetProgress(std::string_view label, unsigned percent, std::string_view text, uint64_t done,
                   uint64_t total) override {
    steps.push_back({std::string(label), percent, std::string(text), done, total});
    SetStatusText(text);
  }
  // The steps of one label, in order.
  std::vector<ProgressStep> StepsOf(const std::string& label) const {
    std::vector<ProgressStep> of;
    for (const auto& s : steps) {
      if (s.label == label) of.push_back(s);
    }
    return of;
  }
  std::string Last() const { return texts.empty() ? std::string() : texts.back(); }
  bool Saw(const std::string& text) const {
    for (const auto& t : texts) {
      if (t == text) return true;
    }
    return false;
  }
  std::vector<std::string> texts;
  std::vector<ProgressStep> steps;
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
