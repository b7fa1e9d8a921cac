// What the screenshot tours of both dialogs share (scripts/screenshots.sh): the common options
// (--firmware-dir, --out) beside a tour's own, message boxes reported on stderr instead of shown
// (every question answered Yes), pictures of a window saved in the picture folder with a text
// printed beside their path, one picture taken while a long step is under way, and the run.
#pragma once

#include <QApplication>
#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "frontend/user_prompt.h"

namespace pxr {

class ProbeDialog;

class ScreenshotTour {
 public:
  // Parses the command line (the common options and options); the picture folder is made.
  ScreenshotTour(QApplication& app, std::string program, const QList<QCommandLineOption>& options);
  ~ScreenshotTour();

  QString Value(const QString& option) const;
  std::string FirmwareDirectory() const;
  const QString& Out() const { return out_; }
  // Never shows a message box, answers Yes.
  UserPrompt& Prompt();

  // Saves a picture of window as name in the picture folder, printing its path and text.
  void Shot(QWidget& window, const char* name, const QString& text);
  // The same with the dialog's status line as the text.
  void Shot(ProbeDialog& dialog, const char* name);
  // Runs step; once the dialog's status line begins with status and its progress bar shows at
  // least percent (with timeLeft also the time left), takes one picture of it. A step that ends
  // without that moment counts as a failure.
  void ShotDuring(ProbeDialog& dialog, const char* name, const QString& status, int percent,
                  bool timeLeft, const std::function<void()>& step);

  // Runs steps half a second after the event loop has started, then ends it. 0 when every
  // picture was taken and saved, else 1.
  int Run(const std::function<void()>& steps);

 private:
  class Prompter;

  QApplication& app_;
  std::string program_;
  std::unique_ptr<Prompter> prompt_;
  QList<QCommandLineOption> options_;
  QStringList values_;
  QString firmwareDirectory_;
  QString out_;
  int failures_ = 0;
};

}  // namespace pxr
