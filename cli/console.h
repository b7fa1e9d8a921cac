// Status line of the command-line tools: one line per status text; on a terminal the progress
// steps become one progress bar that redraws in place, with the amount done, its rate and the
// time left.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr::cli {

class ConsoleStatus final : public StatusLine {
 public:
  // terminal: a progress bar redrawn in place (width: the terminal's, or `width` when given);
  // off a terminal, and for TERM=dumb, one line per text and no escape sequences.
  ConsoleStatus(std::FILE* out, bool terminal, bool quiet, int width = 0);
  ~ConsoleStatus() override { EndBar(); }
  void SetStatusText(std::string_view text) override;
  void SetProgress(std::string_view label, unsigned percent, std::string_view text,
                   uint64_t done = 0, uint64_t total = 0) override;
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // Ends an open progress bar line before other output.
  void EndBar();

 private:
  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  int width_;
  bool barOpen_ = false;
  std::string barLabel_;
  std::string lastText_;  // the last line written
  std::chrono::steady_clock::time_point barStart_;
  uint64_t barStartDone_ = 0;  // the amount done when the bar began
};

// A probe's text for the console: control bytes and bytes 0x7F and above as \xNN.
std::string PrintableText(std::string_view text);

// Message boxes of the procedures as lines on the console (after any open progress bar); the
// wait cursor has no console form.
class ConsoleNotice final : public UserNotice {
 public:
  ConsoleNotice(ConsoleStatus& status, std::FILE* out, const char* tool)
      : status_(status), out_(out), tool_(tool) {}
  void ShowMessage(std::string_view text) override {
    status_.EndBar();
    std::fprintf(out_, "%s: %.*s\n", tool_, static_cast<int>(text.size()), text.data());
    std::fflush(out_);
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}

 private:
  ConsoleStatus& status_;
  std::FILE* out_;
  const char* tool_;
};

}  // namespace pxr::cli
