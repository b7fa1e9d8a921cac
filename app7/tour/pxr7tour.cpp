// pxr7tour: runs pxr7setup's main window and its PXR7 Update/Setup dialog in real windows
// against a simulated PXR7 and saves screenshots (main window, connected, updating, erased).
//
//   pxr7tour --port /dev/pts/N --firmware-dir DIR --out DIR
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "app7/mainframe.h"
#include "app7/pxrhsdlg.h"
#include "app7/pxrhsdoc.h"
#include "frontend/widgets/tour_support.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pxr::ScreenshotTour tour(app, "pxr7tour",
                           {{"port", "the simulated PXR7's serial device", "device"}});

  FrameEnvironment frameEnv;
  frameEnv.prompt = &tour.Prompt();
  frameEnv.profilePath = QDir(tour.Out()).filePath("tour-profile.ini");
  CPxrhsDoc document;
  document.OnNewDocument();
  CMainFrame frame(document, frameEnv);
  frame.resize(520, 300);
  frame.show();

  Pxr7DialogEnvironment env;
  env.prompt = &tour.Prompt();
  env.firmwareDirectory = tour.FirmwareDirectory();
  CPxrhsDlg dlg(env);
  dlg.GetPortMap().Override(1, tour.Value("port").toStdString());
  dlg.SetValues({.portIndex = 0,
                 .speedIndex = 4,
                 .pxrIp = "192.168.0.70",
                 .subnetMask = "255.255.255.0",
                 .gateway = "192.168.0.1",
                 .hostIp = "192.168.0.2",
                 .configFile = "pxr7.cfg"});

  const int result = tour.Run([&] {
    tour.Shot(frame, "pxr7-1-main.png", frame.windowTitle());
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    dlg.m_connectButton->click();
    tour.Shot(dlg, "pxr7-2-connected.png");
    // Once the logic programming is well under way.
    tour.ShotDuring(dlg, "pxr7-3-updating.png", "Logic: Programming", 40, false,
                    [&] { dlg.m_updateButton->click(); });
    dlg.m_eraseButton->click();
    tour.Shot(dlg, "pxr7-4-erased.png");
    dlg.done(QDialog::Rejected);
  });
  QFile::remove(frameEnv.profilePath);
  return result;
}
