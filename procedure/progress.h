// What every procedure reports through: the status line for its step and progress texts, and
// the whole-percent progress display.
#pragma once

#include <cstdint>
#include <string_view>

namespace pxr {

// Implemented by the dialogs, the command-line tools and the tests.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void SetStatusText(std::string_view text) = 0;
  // A progress step: label is the text before the percentage ("Erasing Flash ..."), text the
  // whole status text ("Erasing Flash ... ( 42% )"), done of total the units behind the
  // percentage (bytes of a file, sectors, rows). The default shows the text; a front end that
  // draws a bar overrides it and never has to parse the text back.
  virtual void SetProgress(std::string_view label, unsigned percent, std::string_view text,
                           uint64_t done = 0, uint64_t total = 0) {
    (void)label;
    (void)percent;
    (void)done;
    (void)total;
    SetStatusText(text);
  }
};

// The last percentage shown; shared by every progress display of a program and never reset.
struct ProgressState {
  uint16_t lastPercent = 0;
};

// Shows done * 100 / total through format (one %u, as in "Erasing Flash ... ( %u%% )") when the
// whole percentage changed. The label handed to SetProgress is the format's text before " ( ".
void ShowProgress(ProgressState& state, const char* format, StatusLine& status, uint32_t total,
                  uint32_t done);

// What a procedure reports through: the program's status line and its progress state.
struct Reporter {
  StatusLine& status;
  ProgressState& progress;

  void Status(std::string_view text) { status.SetStatusText(text); }
  void Progress(const char* format, uint32_t total, uint32_t done) {
    ShowProgress(progress, format, status, total, done);
  }
};

}  // namespace pxr
