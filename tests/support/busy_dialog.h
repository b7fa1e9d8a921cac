// Acting on a dialog while its probe work runs, as a user would: a check called once from the
// dialog's event loop as soon as the work has shown a given progress, and the progress bar's
// values recorded.
#pragma once

#include <QAccessible>
#include <QEvent>
#include <QList>
#include <QProgressBar>
#include <QTimer>
#include <functional>

#include "frontend/widgets/probe_dialog.h"

namespace pxr::test {

class DuringWork {
 public:
  // during() runs once while dlg is busy and its progress bar shows at least percent.
  DuringWork(ProbeDialog& dlg, int percent, std::function<void()> during)
      : during_(std::move(during)) {
    QObject::connect(dlg.ProgressBar(), &QProgressBar::valueChanged, &timer_,
                     [this](int value) { values.push_back(value); });
    QObject::connect(&timer_, &QTimer::timeout, [this, &dlg, percent] {
      if (fired || !dlg.Busy() || !dlg.ProgressBar()->isVisible() ||
          dlg.ProgressBar()->value() < percent) {
        return;
      }
      fired = true;
      timer_.stop();
      during_();
    });
    timer_.start(5);
  }

  bool fired = false;
  QList<int> values;  // the progress bar's values in order

 private:
  std::function<void()> during_;
  QTimer timer_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// How often a sequence of progress values goes down (once for each new step).
inline int Descents(const QList<int>& values) {
  int n = 0;
  for (qsizetype i = 1; i < values.size(); ++i) n += values[i] < values[i - 1] ? 1 : 0;
  return n;
}

// True when the widget looks disabled and an accessibility client reads it so.
inline bool ReadsDisabled(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return !w->isEnabled() && a != nullptr && a->state().disabled;
}

}  // namespace pxr::test
