/*
 * Moves status and message work onto the right Qt thread. LabelStatusLine posts label updates to
 * the label's thread without waiting. GuiThreadNotice runs prompt calls on the context object's
 * thread and blocks the caller until they return. Both run the call directly when already on that
 * thread, because a blocking queued call to one's own thread would never return.
 */
#include "frontend/widgets/probe_work.h"

#include <QThread>

namespace pxr {

namespace {
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

void LabelStatusLine::OnLabelThread(std::function<void()> call) {
  // With no label set, or once the label is destroyed (label_ is a QPointer), every update is
  // dropped silently.
  if (label_ == nullptr) return;
  if (QThread::currentThread() == label_->thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(label_, std::move(call), Qt::QueuedConnection);
  }
}

void LabelStatusLine::SetStatusText(std::string_view text) {
  // The text becomes a QString now so the queued lambda owns its copy, since the string_view need
  // not outlive this call. The label is checked again because it may be deleted before the queued
  // call runs.
  OnLabelThread([label = label_, s = Text(text)] {
    if (label) label->setText(s);
  });
}

void LabelStatusLine::SetProgress(std::string_view label, unsigned percent, std::string_view text,
                                  uint64_t done, uint64_t total) {
  OnLabelThread(
      [this, statusLabel = label_, s = Text(text), step = Text(label), percent, done, total] {
        if (!statusLabel) return;
        statusLabel->setText(s);
        // The sink gets the step only after the label has taken the text, and only while the label
        // still exists.
        if (sink_) sink_(step, percent, done, total);
      });
}

void GuiThreadNotice::OnGuiThread(const std::function<void()>& call) {
  if (QThread::currentThread() == context_->thread()) {
    call();
  } else {
    // The worker waits here until the GUI thread has run call, which keeps the callers' reference
    // captures valid.
    QMetaObject::invokeMethod(context_, call, Qt::BlockingQueuedConnection);
  }
}

void GuiThreadNotice::ShowMessage(std::string_view text) {
  // Copied into a local string so that the reference-capturing lambda reads storage that lasts
  // while the worker waits.
  const std::string message(text);
  OnGuiThread([&] { prompt_.ShowMessage(message, caption_, UserPrompt::Icon::kNone); });
}

void GuiThreadNotice::BeginWaitCursor() {
  OnGuiThread([&] { prompt_.BeginWaitCursor(); });
}

void GuiThreadNotice::EndWaitCursor() {
  OnGuiThread([&] { prompt_.EndWaitCursor(); });
}

}  // namespace pxr
