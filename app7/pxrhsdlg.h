// The PXR7 Update/Setup dialog: port and speed with Connect, the versions of loader, firmware
// and logic against the newest files with Current, Update and Erase, and the network
// configuration with Transmit.
//
// What both models' dialogs do alike (status line, progress, probe work and stopping it, OK and
// Cancel, the values the program gives and takes) is frontend/widgets/probe_dialog.h; this class
// is the template and the handlers. The logic procedures' messages and wait cursor are shown on
// the dialog's own thread.
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/pxr7_session.h"
#include "frontend/user_prompt.h"
#include "frontend/widgets/probe_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class CPxrhsDlg;
}

namespace pxr {
class GuiThreadNotice;
namespace pxr7 {
class LogicProgrammer;
}
}  // namespace pxr

// What the dialog is built with: what tests or the program inject.
struct Pxr7DialogEnvironment {
  pxr::UserPrompt* prompt = nullptr;  // null: Qt message boxes and cursor
  std::string firmwareDirectory;      // empty: beside the program
  // The program's progress state, never reset while it runs (null: the dialog's own).
  pxr::ProgressState* progress = nullptr;
};

class CPxrhsDlg : public pxr::ProbeDialog {
  Q_OBJECT

 public:
  static constexpr char kAppTitle[] = "Zelvar Setup";

  explicit CPxrhsDlg(Pxr7DialogEnvironment environment = {}, QWidget* parent = nullptr);
  ~CPxrhsDlg() override;

  // Runs OnInitDialog, then the dialog modally.
  int DoModal();

  // Data exchange: true reads the controls into the members with the length checks and the
  // probe IP check (false when a check failed), false shows the members in the controls.
  bool UpdateData(bool saveAndValidate) override;

  void OnInitDialog();
  void OnConnect();
  void OnCurrent();
  void OnUpdate();
  void OnErase();
  void OnTransmit();

  pxr::Pxr7Session& Session() { return *session_; }
  pxr::PortMap& GetPortMap() { return session_->Ports(); }

  // Controls.
  QPushButton* m_eraseButton = nullptr;
  QPushButton* m_transmitButton = nullptr;
  QPushButton* m_connectButton = nullptr;
  QPushButton* m_currentButton = nullptr;
  QPushButton* m_updateButton = nullptr;
  QLabel* m_loaderVersionLabel = nullptr;
  QLabel* m_statusLine = nullptr;
  QLabel* m_newestLogicLabel = nullptr;
  QLabel* m_loadedLogicLabel = nullptr;
  QLabel* m_newestVersionLabel = nullptr;
  QLabel* m_loadedVersionLabel = nullptr;

  // Values: the configuration as the document gives and takes it (Values(), SetValues()) ...
  int& m_portIndex = values_.portIndex;
  int& m_speedIndex = values_.speedIndex;
  QString& m_pxrIp = values_.pxrIp;
  QString& m_hostIp = values_.hostIp;
  QString& m_configFile = values_.configFile;
  QString& m_subnetMask = values_.subnetMask;
  QString& m_gateway = values_.gateway;
  // ... and what the probe and the files said.
  QString m_serialNumber;
  QString m_macAddress;
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_loadedLogicVersion = 0;
  uint16_t m_newestVersion = 0;
  uint16_t m_newestLogicVersion = 0;

 protected:
  void StartSessionFirmwareAndClose() override;

 private:
  // After a good read (result 0) takes the identity into the members; sets the MAC text in any
  // case. A failed read leaves the versions as they were.
  void TakeIdentity(int32_t result);
  void ShowCurrentLabels(bool loader);
  void ApplyUpdateRule();

  Pxr7DialogEnvironment env_;
  std::unique_ptr<Ui::CPxrhsDlg> ui_;
  std::unique_ptr<pxr::GuiThreadNotice> notice_;
  std::unique_ptr<pxr::Pxr7Session> session_;
  std::unique_ptr<pxr::pxr7::LogicProgrammer> logic_;
  QIcon m_icon;
};
