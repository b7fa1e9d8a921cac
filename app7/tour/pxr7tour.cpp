// pxr7tour: runs pxr7setup's main window and its PXR7 Update/Setup dialog in real windows
// against a simulated PXR7 and saves screenshots (main window, connected, updating, erased).
//
//   pxr7tour --port /dev/pts/N --firmware-dir DIR --out DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app7/mainframe.h"
#include "app7/pxrhsdlg.h"
#include "app7/pxrhsdoc.h"

namespace {

// Message boxes would stop the tour; it reports them instead and answers Yes.
struct TourPrompt final : pxr::UserPrompt {
  void ShowMessage(std::string_view text, std::string_view, Icon) override {
    std::fprintf(stderr, "pxr7tour: message: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  bool AskYesNo(std::string_view, std::string_view) override { return true; }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"port", "the simulated PXR7's serial device", "device"});
  parser.addOption({"firmware-dir", "firmware and logic directory", "dir"});
  parser.addOption({"out", "screenshot directory", "dir", "screenshots"});
  parser.process(app);
  const QString out = parser.value("out");
  QDir().mkpath(out);

  int failures = 0;
  auto shot = [&](QWidget& window, const char* name, const QString& status) {
    QApplication::processEvents();
    const QPixmap pixmap = window.screen()->grabWindow(window.winId());
    const QString path = out + "/" + name;
    if (!pixmap.save(path)) ++failures;
    std::printf("%s  (%s)\n", qPrintable(path), qPrintable(status));
  };

  TourPrompt prompt;
  FrameEnvironment frameEnv;
  frameEnv.prompt = &prompt;
  frameEnv.profilePath = QDir(out).filePath("tour-profile.ini");
  CPxrhsDoc document;
  document.OnNewDocument();
  CMainFrame frame(document, frameEnv);
  frame.resize(520, 300);
  frame.show();

  Pxr7DialogEnvironment env;
  env.prompt = &prompt;
  env.firmwareDirectory = parser.value("firmware-dir").toStdString();
  CPxrhsDlg dlg(env);
  dlg.GetPortMap().Override(1, parser.value("port").toStdString());
  dlg.m_portIndex = 0;
  dlg.m_speedIndex = 4;
  dlg.m_pxrIp = "192.168.0.70";
  dlg.m_subnetMask = "255.255.255.0";
  dlg.m_gateway = "192.168.0.1";
  dlg.m_hostIp = "192.168.0.2";
  dlg.m_configFile = "pxr7.cfg";

  // During the update, one picture once the logic programming is well under way.
  bool updatingShot = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const QString s = dlg.m_statusLine->text();
    const QProgressBar* bar = dlg.ProgressBar();
    if (!updatingShot && s.startsWith("Logic: Programming") && bar->isVisible() &&
        bar->value() >= 40) {
      updatingShot = true;
      shot(dlg, "pxr7-3-updating.png", s);
    }
  });

  QTimer::singleShot(500, [&] {
    shot(frame, "pxr7-1-main.png", frame.windowTitle());
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    dlg.m_connectButton->click();
    shot(dlg, "pxr7-2-connected.png", dlg.m_statusLine->text());
    watcher.start(20);
    dlg.m_updateButton->click();
    watcher.stop();
    dlg.m_eraseButton->click();
    shot(dlg, "pxr7-4-erased.png", dlg.m_statusLine->text());
    if (!updatingShot) ++failures;
    dlg.done(QDialog::Rejected);
    app.quit();
  });
  app.exec();
  QFile::remove(frameEnv.profilePath);
  return failures == 0 ? 0 : 1;
}
