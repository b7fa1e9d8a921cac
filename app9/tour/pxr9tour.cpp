// pxr9tour: runs the PXR9 Update/Setup dialog in a real window against a simulated probe and
// saves screenshots of its main moments (start, connected, updating, updated, transmitted).
//
//   pxr9tour --address 127.0.0.1 --firmware-dir DIR --out DIR
#include <QApplication>
#include <QPushButton>

#include "app9/pxrsetupdlg.h"
#include "frontend/widgets/tour_support.h"
#include "setupdata/stored_configuration.h"

namespace {

std::unique_ptr<pxr::ConfigurationStore> Store(pxr::pxr9::Loader& loader) {
  return std::make_unique<pxr::StoredConfiguration>(loader);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pxr::ScreenshotTour tour(app, "pxr9tour",
                           {{"address", "probe address", "address", "127.0.0.1"},
                            {"config-file", "configuration file for Transmit", "file"}});

  DialogEnvironment env;
  env.makeStore = &Store;
  env.prompt = &tour.Prompt();
  env.firmwareDirectory = tour.FirmwareDirectory();
  env.fallbackAddress = tour.Value("address");
  CPxrsetupDlg dlg(env);
  dlg.SetValues({.portIndex = 0,
                 .speedIndex = 4,
                 .pxrIp = tour.Value("address"),
                 .subnetMask = "255.255.255.0",
                 .gateway = "192.168.0.1",
                 .hostIp = "",
                 .configFile = tour.Value("config-file")});
  dlg.OnInitDialog();
  dlg.show();

  return tour.Run([&] {
    tour.Shot(dlg, "1-start.png");
    dlg.m_connectButton->click();
    tour.Shot(dlg, "2-connected.png");
    // Once the programming is well under way: the status line, the progress bar with what is
    // done and the time left, and the Stop button.
    tour.ShotDuring(dlg, "3-updating.png", "Firmware: Programming Flash", 50, true,
                    [&] { dlg.m_updateButton->click(); });
    tour.Shot(dlg, "4-updated.png");
    dlg.m_transmitButton->click();
    tour.Shot(dlg, "5-transmitted.png");
    dlg.done(QDialog::Accepted);
  });
}
