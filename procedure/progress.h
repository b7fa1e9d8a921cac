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
  // whole status text ("Erasing Flash ... ( 42% )"), done of total the units a front end shows
  // as the amount done, its rate and the time left (bytes of the image, sectors, rows). The
  // default shows the text; a front end that draws a bar overrides it and never has to parse the
  // text back.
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

// The amount behind a progress step as a front end counts it, when it is not the count the
// percentage is taken from (a firmware update's percentage runs over the file's bytes, its
// amount over the image's bytes).
struct ProgressAmount {
  uint64_t done = 0;
  uint64_t total = 0;
};

// The one place a progress text is made: "label ( percent% )" (as "Erasing Flash ... ( 42% )"),
// handed to SetProgress with the label, the percentage and the amount.
void SetProgressText(StatusLine& status, std::string_view label, unsigned percent,
                     ProgressAmount amount);

// Shows done * 100 / total (unsigned 32-bit arithmetic, the low 16 bits kept) as "label ( N% )"
// when the whole percentage differs from the last one shown. amount: what SetProgress gets as
// done and total (by default done and total themselves).
void ShowProgress(ProgressState& state, StatusLine& status, std::string_view label, uint32_t done,
                  uint32_t total);
void ShowProgress(ProgressState& state, StatusLine& status, std::string_view label, uint32_t done,
                  uint32_t total, ProgressAmount amount);

// What a procedure reports through: the program's status line and its progress state.
struct Reporter {
  StatusLine& status;
  ProgressState& progress;

  void Status(std::string_view text) { status.SetStatusText(text); }
  void Progress(std::string_view label, uint32_t done, uint32_t total) {
    ShowProgress(progress, status, label, done, total);
  }
  void Progress(std::string_view label, uint32_t done, uint32_t total, ProgressAmount amount) {
    ShowProgress(progress, status, label, done, total, amount);
  }
  // Amounts beyond 32 bits: the percentage is taken from both scaled down alike, the amount is
  // handed on as it is.
  void Progress(std::string_view label, ProgressAmount amount);
};

}  // namespace pxr
