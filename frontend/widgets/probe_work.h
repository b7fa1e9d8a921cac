// What the Qt dialogs of both probe models share for running probe work: a status line on a
// label that takes texts from any thread, the work on a worker thread while the window keeps
// painting, and the procedures' messages and wait cursor shown on the window's own thread.
#pragma once

#include <QLabel>
#include <QObject>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/user_prompt.h"
#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr {

// The status line as the procedures see it: texts from a worker thread are queued to the
// label, texts from the label's own thread are set at once.
class LabelStatusLine final : public StatusLine {
 public:
  void SetLabel(QLabel* label) { label_ = label; }
  void SetStatusText(std::string_view text) override;

 private:
  QLabel* label_ = nullptr;
};

// Runs work on a worker thread while a local event loop keeps the window painting and holds
// back user input: to the user the handler is one modal step, as if it ran on the window's
// thread. Only one thread touches the probe link at a time.
void RunProbeWork(const std::function<void()>& work);

// A procedure's messages and wait cursor, shown through the prompt on the thread of context
// (the dialog): a worker thread waits until the user has closed the message box.
class GuiThreadNotice final : public UserNotice {
 public:
  GuiThreadNotice(QObject* context, UserPrompt*& prompt, std::string caption)
      : context_(context), prompt_(prompt), caption_(std::move(caption)) {}
  void ShowMessage(std::string_view text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  void OnGuiThread(const std::function<void()>& call);

  QObject* context_;
  UserPrompt*& prompt_;
  std::string caption_;
};

}  // namespace pxr
