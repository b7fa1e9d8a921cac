// The PXR7 Update/Setup dialog: port and speed with Connect, the versions of loader, firmware
// and logic against the newest files with Current, Update and Erase, and the network
// configuration with Transmit.
//
// What both models' dialogs do alike (status line, progress, probe work and stopping it, OK and
// Cancel, the values the program gives and takes, Connect's common part, Current and Transmit)
// is frontend/widgets/probe_dialog.h; this class is the template, its model table and the
// handlers that differ. The logic procedures' messages and wait cursor are shown on the
// dialog's own thread.
#pragma once

#include <memory>

#include "frontend/pxr7_session.h"
#include "frontend/widgets/probe_dialog.h"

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

  // Data exchange: true reads the controls into the members with the length checks and the
  // probe IP check (false when a check failed), false shows the members in the controls.
  bool UpdateData(bool saveAndValidate) override;

  // Handlers (Connect, Current and Transmit: pxr::ProbeDialog).
  void OnInitDialog() override;
  void OnUpdate() override;
  void OnErase() override;

  pxr::Pxr7Session& Session() { return *session_; }

  // The version labels.
  QLabel* m_loaderVersionLabel = nullptr;
  QLabel* m_newestLogicLabel = nullptr;
  QLabel* m_loadedLogicLabel = nullptr;
  QLabel* m_newestVersionLabel = nullptr;
  QLabel* m_loadedVersionLabel = nullptr;
  // The logic device's versions, beside the firmware's.
  uint16_t m_loadedLogicVersion = 0;
  uint16_t m_newestLogicVersion = 0;

 protected:
  std::function<int32_t()> ConnectWork() override;
  void IdentityTaken(int32_t result) override;
  bool UpdateWanted() const override {
    return m_newestVersion != m_loadedVersion || m_newestLogicVersion != m_loadedLogicVersion;
  }
  int32_t Transmit(const pxr::NetworkSetup& network) override;

 private:
  void ShowCurrentLabels(bool loader);

  Pxr7DialogEnvironment env_;
  std::unique_ptr<Ui::CPxrhsDlg> ui_;
  std::unique_ptr<pxr::GuiThreadNotice> notice_;
  std::unique_ptr<pxr::Pxr7Session> session_;
  std::unique_ptr<pxr::pxr7::LogicProgrammer> logic_;
};
