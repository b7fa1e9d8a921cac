// The PXR9 Update/Setup dialog: channel and connection, firmware versions with Update, Erase
// and Current, and the network configuration with Transmit.
//
// What both models' dialogs do alike (status line, progress, probe work and stopping it, OK and
// Cancel) is frontend/widgets/probe_dialog.h; this class is the template and the handlers.
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/channel.h"
#include "frontend/probe_session.h"
#include "frontend/profile.h"
#include "frontend/user_prompt.h"
#include "frontend/widgets/probe_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class CPxrsetupDlg;
}

// What the dialog is built with: the build profile and what tests or the program inject.
struct DialogEnvironment {
  const pxr::BuildProfile* profile = &pxr::kMpc85xxProfile;
  pxr::ConfigurationStoreFactory makeStore = nullptr;
  pxr::UserPrompt* prompt = nullptr;  // null: Qt message boxes and cursor
  std::string firmwareDirectory;      // empty: beside the program
  QString fallbackAddress = QStringLiteral("192.168.53.72");
};

class CPxrsetupDlg : public pxr::ProbeDialog {
  Q_OBJECT

 public:
  explicit CPxrsetupDlg(DialogEnvironment environment, QWidget* parent = nullptr);
  ~CPxrsetupDlg() override;

  // Runs OnInitDialog, then the dialog modally.
  int DoModal();

  // Data exchange: true reads the controls into the members with the 15-character checks
  // (false when a check failed), false shows the members in the controls.
  bool UpdateData(bool saveAndValidate) override;

  // Handlers.
  void OnInitDialog();
  void OnConnect();
  void OnCurrent();
  void OnUpdate();
  void OnErase();
  void OnTransmit();
  void OnPortChanged();
  void OnSysCommand(int id);

  pxr::ProbeSession& Session() { return *session_; }
  pxr::PortMap& GetPortMap() { return session_->Ports(); }

  // Controls.
  QComboBox* m_speedCombo = nullptr;
  QLabel* m_statusLine = nullptr;
  QPushButton* m_transmitButton = nullptr;
  QPushButton* m_updateButton = nullptr;
  QPushButton* m_eraseButton = nullptr;
  QPushButton* m_currentButton = nullptr;
  QPushButton* m_connectButton = nullptr;

  // Values: the configuration as the program gives and takes it (Values(), SetValues()) ...
  int& m_portIndex = values_.portIndex;
  int& m_speedIndex = values_.speedIndex;
  QString& m_pxrIp = values_.pxrIp;
  QString& m_subnetMask = values_.subnetMask;
  QString& m_gateway = values_.gateway;
  QString& m_hostIp = values_.hostIp;
  QString& m_configFile = values_.configFile;
  // ... and what the probe and the files said.
  QString m_serialNumber;
  QString m_macAddress;
  QString m_loadedVersionText;
  QString m_newestVersionText;
  QString m_loaderVersionText;
  QIcon m_icon;
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_newestVersion = 0;

  static constexpr int kAboutCommand = 0x10;

 protected:
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  void StartSessionFirmwareAndClose() override;

 private:
  void EnableSpeedList();
  // Takes the session's identity into the members; the version texts only after a good read.
  void ShowIdentity(int32_t result);

  DialogEnvironment env_;
  std::unique_ptr<Ui::CPxrsetupDlg> ui_;
  std::unique_ptr<pxr::ProbeSession> session_;
  bool exchanging_ = false;
  bool systemMenuExtended_ = false;
};
