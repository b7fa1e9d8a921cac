// What the Qt dialogs of both probe models share for running probe work: a status line on a
// label that takes texts and progress from any thread, and the procedures' messages and wait
// cursor shown on the window's own thread.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/user_prompt.h"
#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr {

// The status line as the procedures see it: texts and progress from a worker thread are queued
// to the label's thread, those from the label's own thread are shown at once.
class LabelStatusLine final : public StatusLine {
 public:
  // Called on the label's thread with each progress step (label as the procedure names it).
  using ProgressSink =
      std::function<void(const QString& label, unsigned percent, uint64_t done, uint64_t total)>;

  void SetLabel(QLabel* label) { label_ = label; }
  void SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }
  void SetStatusText(std::string_view text) override;
  void SetProgress(std::string_view label, unsigned percent, std::string_view text, uint64_t done,
                   uint64_t total) override;

 private:
  void OnLabelThread(std::function<void()> call);

  QPointer<QLabel> label_;
  ProgressSink sink_;
};

// A procedure's messages and wait cursor, shown through the prompt on the thread of context
// (the dialog): a worker thread waits until the user has closed the message box.
class GuiThreadNotice final : public UserNotice {
 public:
  GuiThreadNotice(QObject* context, UserPrompt& prompt, std::string caption)
      : context_(context), prompt_(prompt), caption_(std::move(caption)) {}
  void ShowMessage(std::string_view text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  void OnGuiThread(const std::function<void()>& call);

  QObject* context_;
  UserPrompt& prompt_;
  std::string caption_;
};

}  // namespace pxr
