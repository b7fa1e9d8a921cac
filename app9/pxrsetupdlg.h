// The PXR9 Update/Setup dialog: channel and connection, firmware versions with Update, Erase
// and Current, and the network configuration with Transmit.
//
// What both models' dialogs do alike (status line, progress, probe work and stopping it, OK and
// Cancel, Connect's common part, Current and Transmit) is frontend/widgets/probe_dialog.h; this
// class is the template, its model table and the handlers that differ.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "frontend/probe_session.h"
#include "frontend/profile.h"
#include "frontend/widgets/probe_dialog.h"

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

  // Handlers (Connect, Current and Transmit: pxr::ProbeDialog). Update loads the newest
  // firmware, Erase erases and checks the flash; a new port entry enables the speed list, the
  // About command opens the About box.
  void OnInitDialog() override;
  void OnUpdate() override;
  void OnErase() override;
  void OnPortChanged();
  void OnSysCommand(int id);

  // Data exchange: true reads the controls into the members with the 15-character checks
  // (false when a check failed), false shows the members in the controls.
  bool UpdateData(bool saveAndValidate) override;

  pxr::ProbeSession& Session() { return *session_; }

  QComboBox* m_speedCombo = nullptr;
  // The version texts of the read-only edits.
  QString m_loadedVersionText;
  QString m_newestVersionText;
  QString m_loaderVersionText;

  static constexpr int kAboutCommand = 0x10;

 protected:
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  std::function<int32_t()> ConnectWork() override;
  void IdentityTaken(int32_t result) override;
  bool UpdateWanted() const override { return m_newestVersion != m_loadedVersion; }
  int32_t Transmit(const pxr::NetworkSetup& network) override;

 private:
  void EnableSpeedList();

  DialogEnvironment env_;
  std::unique_ptr<Ui::CPxrsetupDlg> ui_;
  std::unique_ptr<pxr::ProbeSession> session_;
  bool exchanging_ = false;
  bool systemMenuExtended_ = false;
};
