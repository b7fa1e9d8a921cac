/*
 * Drives an automated screenshot run. The constructor parses the common and tour-specific options
 * and creates the output folder. Run starts the event loop and calls the tour steps from a timer.
 * Shot and ShotDuring grab window images, and each unsaved or missed picture adds to failures_,
 * which decides the exit code. Prompter answers prompts without any window, so the tour never
 * stops for input.
 */
#include "frontend/widgets/tour_support.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "frontend/widgets/probe_dialog.h"

namespace pxr {

class ScreenshotTour::Prompter final : public UserPrompt {
 public:
  // Keeps a reference to the tour's program_, which lives as long as the tour that owns this
  // Prompter.
  explicit Prompter(const std::string& program) : program_(program) {}
  // Prints the text to stderr instead of showing a box; the caption and icon are ignored.
  void ShowMessage(std::string_view text, std::string_view, Icon) override {
    std::fprintf(stderr, "%s: message: %.*s\n", program_.c_str(), static_cast<int>(text.size()),
                 text.data());
  }
  bool AskYesNo(std::string_view, std::string_view) override { return true; }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}

 private:
  const std::string& program_;
};

ScreenshotTour::ScreenshotTour(QApplication& app, std::string program,
                               const QList<QCommandLineOption>& options)
    : app_(app),
      program_(std::move(program)),
      prompt_(std::make_unique<Prompter>(program_)),
      options_(options) {
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOptions(options_);
  parser.addOption({"firmware-dir", "firmware directory", "dir"});
  parser.addOption({"out", "screenshot directory", "dir", "screenshots"});
  parser.process(app_);
  // values_ is filled in the order of options_, so Value can find an option's value by the same
  // index.
  for (const QCommandLineOption& option : options_) values_.push_back(parser.value(option));
  firmwareDirectory_ = parser.value("firmware-dir");
  out_ = parser.value("out");
  // Creates the folder and any missing parents; the default "screenshots" is relative to the
  // working directory.
  QDir().mkpath(out_);
}

ScreenshotTour::~ScreenshotTour() = default;

// Searches only the tour's own options by any of their names; an unknown name, or a common option,
// gives an empty string.
QString ScreenshotTour::Value(const QString& option) const {
  for (qsizetype i = 0; i < options_.size(); ++i) {
    if (options_[i].names().contains(option)) return values_[i];
  }
  return {};
}

std::string ScreenshotTour::FirmwareDirectory() const {
  return firmwareDirectory_.toStdString();
}

UserPrompt& ScreenshotTour::Prompt() {
  return *prompt_;
}

void ScreenshotTour::Shot(QWidget& window, const char* name, const QString& text) {
  // Handles pending events first so that the grab shows the window's latest painted state.
  QApplication::processEvents();
  const QPixmap pixmap = window.screen()->grabWindow(window.winId());
  const QString path = out_ + "/" + name;
  // A failed save counts as a failure, but the path is still printed.
  if (!pixmap.save(path)) ++failures_;
  std::printf("%s  (%s)\n", qPrintable(path), qPrintable(text));
}

void ScreenshotTour::Shot(ProbeDialog& dialog, const char* name) {
  Shot(dialog, name, dialog.m_statusLine->text());
}

void ScreenshotTour::ShotDuring(ProbeDialog& dialog, const char* name, const QString& status,
                                int percent, bool timeLeft, const std::function<void()>& step) {
  bool taken = false;
  QTimer watcher;
  // The timer fires only while step processes events on this thread. Example: with status
  // "Reading", percent 50 and timeLeft set, the shot is taken once the label starts with "Reading"
  // and the visible bar is at 50 or more with "left" in its text.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const QProgressBar* bar = dialog.ProgressBar();
    if (!taken && dialog.m_statusLine->text().startsWith(status) && bar->isVisible() &&
        bar->value() >= percent && (!timeLeft || bar->text().contains("left"))) {
      taken = true;
      Shot(dialog, name);
    }
  });
  watcher.start(20);
  step();
  watcher.stop();
  if (!taken) ++failures_;
}

int ScreenshotTour::Run(const std::function<void()>& steps) {
  // Steps start 500 ms after the loop begins, which gives windows time to appear; quit ends exec
  // once they return.
  QTimer::singleShot(500, [&] {
    steps();
    app_.quit();
  });
  app_.exec();
  return failures_ == 0 ? 0 : 1;
}

}  // namespace pxr
