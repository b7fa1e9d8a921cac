// The PXR7 Update/Setup dialog: port and speed with Connect, the versions of loader, firmware
// and logic against the newest files with Current, Update and Erase, and the network
// configuration with Transmit.
//
// Probe work runs on a worker thread while a local event loop keeps the window painting and
// holds back user input, so every handler still behaves like one modal step; the logic
// procedures' messages and wait cursor are shown on the dialog's own thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/pxr7_session.h"
#include "frontend/user_prompt.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class CPxrhsDlg;
}

namespace pxr {
class GuiThreadNotice;
class LabelStatusLine;
namespace pxr7 {
class LogicProgrammer;
}
}  // namespace pxr

// What the dialog is built with: what tests or the program inject.
struct Pxr7DialogEnvironment {
  pxr::UserPrompt* prompt = nullptr;  // null: Qt message boxes and cursor
  std::string firmwareDirectory;      // empty: beside the program
};

class CPxrhsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kAppTitle[] = "Zelvar Setup";

  explicit CPxrhsDlg(Pxr7DialogEnvironment environment = {}, QWidget* parent = nullptr);
  ~CPxrhsDlg() override;

  // Runs OnInitDialog, then the dialog modally.
  int DoModal();

  // Data exchange: true reads the controls into the members with the length checks and the
  // probe IP check (false when a check failed), false shows the members in the controls.
  bool UpdateData(bool saveAndValidate);

  void OnInitDialog();
  void OnConnect();
  void OnCurrent();
  void OnUpdate();
  void OnErase();
  void OnTransmit();
  void OnOK();
  void OnCancel();

  pxr::Pxr7Session& Session() { return *session_; }
  pxr::PortMap& GetPortMap() { return session_->Ports(); }
  bool Busy() const { return busy_; }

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

  // Values.
  int m_portIndex = -1;
  int m_speedIndex = -1;
  QString m_pxrIp;
  QString m_hostIp;
  QString m_configFile;
  QString m_serialNumber;
  QString m_subnetMask;
  QString m_gateway;
  QString m_macAddress;
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_loadedLogicVersion = 0;
  uint16_t m_newestVersion = 0;
  uint16_t m_newestLogicVersion = 0;

 public slots:
  void accept() override;
  void reject() override;

 private:
  void SetStatus(const QString& text);
  void Message(const char* text);
  void RunProbeWork(const std::function<void()>& work);
  // Takes the identity into the members and sets the MAC text.
  void TakeIdentity();
  void ShowCurrentLabels(bool loader);
  void ApplyUpdateRule();
  void StartFirmwareAndClose();

  Pxr7DialogEnvironment env_;
  std::unique_ptr<Ui::CPxrhsDlg> ui_;
  std::unique_ptr<pxr::UserPrompt> ownPrompt_;
  pxr::UserPrompt* prompt_;
  std::unique_ptr<pxr::LabelStatusLine> status_;
  std::unique_ptr<pxr::GuiThreadNotice> notice_;
  std::unique_ptr<pxr::Pxr7Session> session_;
  std::unique_ptr<pxr::pxr7::LogicProgrammer> logic_;
  QIcon m_icon;
  bool busy_ = false;
};
