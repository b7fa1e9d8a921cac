#include "frontend/widgets/probe_work.h"

#include <QEventLoop>
#include <QThread>
#include <thread>

namespace pxr {

void LabelStatusLine::SetStatusText(std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (QThread::currentThread() == label_->thread()) {
    label_->setText(s);
  } else {
    QMetaObject::invokeMethod(
        label_, [label = label_, s] { label->setText(s); }, Qt::QueuedConnection);
  }
}

void RunProbeWork(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
}

void GuiThreadNotice::OnGuiThread(const std::function<void()>& call) {
  if (QThread::currentThread() == context_->thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(context_, call, Qt::BlockingQueuedConnection);
  }
}

void GuiThreadNotice::ShowMessage(std::string_view text) {
  const std::string message(text);
  OnGuiThread([&] { prompt_->ShowMessage(message, caption_, UserPrompt::Icon::kNone); });
}

void GuiThreadNotice::BeginWaitCursor() {
  OnGuiThread([&] { prompt_->BeginWaitCursor(); });
}

void GuiThreadNotice::EndWaitCursor() {
  OnGuiThread([&] { prompt_->EndWaitCursor(); });
}

}  // namespace pxr
