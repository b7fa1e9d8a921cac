/*
 * Implements the PXR7 side of the probe dialog by overriding the hooks of pxr::ProbeDialog. The
 * dialog owns a notice object for messages, a Pxr7Session that talks to the probe, and a
 * LogicProgrammer built on the session's loader and report. Construction and destruction must keep
 * that order. OnUpdate and OnErase run each probe step through RunProbeWork and chain the steps on
 * their results, then report the outcome in the status line and the version labels.
 */
#include "app7/pxrhsdlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "frontend/channel.h"
#include "frontend/widgets/probe_work.h"
#include "link/status.h"
#include "logic/logic_program.h"
#include "logic/update_files.h"
#include "setupdata/pxr7_setup_block.h"
#include "setupdata/setup_block.h"
#include "ui_pxrhsdlg.h"

namespace {

QString Version(uint16_t v) {
  return QString::fromStdString(pxr::FormatVersion(v));
}

}  // namespace

// The base class is built first, so ProbeDialog receives environment.prompt before env_ takes the
// environment by move. The members follow their declaration order: notice_ uses Prompt(), session_
// reads env_ and Status(), and logic_ uses the session's loader and report.
CPxrhsDlg::CPxrhsDlg(Pxr7DialogEnvironment environment, QWidget* parent)
    : ProbeDialog(pxr::Pxr7DialogModel(), environment.prompt, parent),
      env_(std::move(environment)),
      ui_(std::make_unique<Ui::CPxrhsDlg>()),
      notice_(std::make_unique<pxr::GuiThreadNotice>(this, Prompt(), kAppTitle)),
      session_(std::make_unique<pxr::Pxr7Session>(Status(), env_.firmwareDirectory, env_.progress)),
      logic_(std::make_unique<pxr::pxr7::LogicProgrammer>(session_->GetLoader(), session_->Report(),
                                                          *notice_)) {
  Q_INIT_RESOURCE(pxr7setup);
  ui_->setupUi(this);
  AttachSession(*session_, pxr::Pxr7Session::kFirmwareBaseName);
  AttachControls();
  // These public pointers alias widgets owned by ui_ and are valid only while the dialog exists.
  m_loaderVersionLabel = ui_->loaderVersionLabel;
  m_newestLogicLabel = ui_->newestLogicLabel;
  m_loadedLogicLabel = ui_->loadedLogicLabel;
  m_newestVersionLabel = ui_->newestVersionLabel;
  m_loadedVersionLabel = ui_->loadedVersionLabel;
  // A caption without a system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// The session ends with the dialog; OK and Cancel have started the firmware already.
CPxrhsDlg::~CPxrhsDlg() {
  // logic_ was built on the session's loader and report, so it is destroyed first.
  logic_.reset();
  session_.reset();
}

bool CPxrhsDlg::UpdateData(bool saveAndValidate) {
  // Each row pairs an edit, or a read-only label, with its member and a length limit; the serial
  // number and MAC address are only shown.
  const pxr::TextControl texts[] = {
      {ui_->pxrIpEdit, nullptr, &m_pxrIp, pxr::kAddressTextLimit},
      {ui_->hostIpEdit, nullptr, &m_hostIp, pxr::kAddressTextLimit},
      {ui_->configFileEdit, nullptr, &m_configFile, 0},
      {nullptr, ui_->serialNumberLabel, &m_serialNumber, 0},
      {ui_->subnetMaskEdit, nullptr, &m_subnetMask, pxr::kAddressTextLimit},
      {ui_->gatewayEdit, nullptr, &m_gateway, pxr::kAddressTextLimit},
      {nullptr, ui_->macAddressLabel, &m_macAddress, 0},
  };
  if (!saveAndValidate) {
    // An index past the combo's entries clears the selection: index 5 with three ports shows none.
    ui_->portCombo->setCurrentIndex(m_portIndex < ui_->portCombo->count() ? m_portIndex : -1);
    ui_->speedCombo->setCurrentIndex(m_speedIndex < ui_->speedCombo->count() ? m_speedIndex : -1);
    return ExchangeTexts(texts, false);
  }
  // The combos are read before the texts, so they are stored even when a text check then fails.
  m_portIndex = ui_->portCombo->currentIndex();
  m_speedIndex = ui_->speedCombo->currentIndex();
  if (!ExchangeTexts(texts, true)) return false;
  // Only the probe's own address is parsed here. On failure, focus and selection put the user back
  // on it.
  if (pxr::ParseIpAddress(m_pxrIp.toStdString()) == pxr::setup::kInvalidAddress) {
    Prompt().ShowMessage("Invalid IP address!", kAppTitle, pxr::UserPrompt::Icon::kExclamation);
    ui_->pxrIpEdit->setFocus();
    ui_->pxrIpEdit->selectAll();
    return false;
  }
  return true;
}

void CPxrhsDlg::IdentityTaken(int32_t result) {
  // A failed read keeps the previous logic version and labels.
  if (result != pxr::status::kOk) return;
  m_loadedLogicVersion = session_->Identity().logicVersion;
  UpdateData(false);
  ShowCurrentLabels(true);
}

void CPxrhsDlg::ShowCurrentLabels(bool loader) {
  // OnUpdate passes false, which leaves the loader label as it was.
  if (loader) ui_->loaderVersionLabel->setText(Version(m_loaderVersion));
  ui_->loadedVersionLabel->setText(Version(m_loadedVersion));
  ui_->loadedLogicLabel->setText(Version(m_loadedLogicVersion));
}

void CPxrhsDlg::OnInitDialog() {
  UpdateData(false);
  ResetProbeState(ui_->newestVersionLabel);
  // The loaded logic version is unknown until an identity is read, while the newest one comes from
  // the session's files.
  m_loadedLogicVersion = 0;
  m_newestLogicVersion = session_->NewestLogic();
  ui_->newestVersionLabel->setText(Version(m_newestVersion));
  ui_->newestLogicLabel->setText(Version(m_newestLogicVersion));
}

std::function<int32_t()> CPxrhsDlg::ConnectWork() {
  // Port and speed are captured by value when the work is created, so the work does not read the
  // members while it runs.
  return [this, port = m_portIndex, speed = m_speedIndex] {
    return session_->ConnectPort(port, speed);
  };
}

void CPxrhsDlg::OnUpdate() {
  pxr::WaitCursor cursor(Prompt());
  int32_t firmwareResult = pxr::status::kOk;
  bool logicOk = true;
  // Both files are read and checked before anything on the probe is erased.
  const pxr::pxr7::UpdateFiles plan{m_newestVersion != m_loadedVersion,
                                    session_->FirmwarePath(m_newestVersion),
                                    m_newestLogicVersion != m_loadedLogicVersion,
                                    m_newestLogicVersion, m_serialNumber.toStdString()};
  // Each part is wanted only when its versions differ: firmware 3 against 3 and logic 5 against 4
  // checks and writes only the logic file.
  auto checked = pxr::pxr7::UpdateFilesResult::kOk;
  RunProbeWork([&] {
    checked = pxr::pxr7::CheckUpdateFiles(plan, session_->Files(), session_->Report(), *notice_);
  });
  if (checked == pxr::pxr7::UpdateFilesResult::kBadFirmware) {
    firmwareResult = pxr::status::kInvalidFirmware;
    Message("Firmware update failed!");
  }
  // A bad logic file skips the logic step, and because the flash below needs kOk, it also skips
  // the firmware.
  logicOk = checked != pxr::pxr7::UpdateFilesResult::kBadLogic;
  if (checked == pxr::pxr7::UpdateFilesResult::kOk && m_newestVersion != m_loadedVersion) {
    const std::string path = session_->FirmwarePath(m_newestVersion);
    RunProbeWork(
        [&] {
          firmwareResult =
              pxr::pxr7::FlashFirmwareFile(session_->GetLoader(), session_->Report(), path);
        },
        tr("The firmware"));
    if (firmwareResult != pxr::status::kOk) Message("Firmware update failed!");
  }
  // The logic device is programmed only after the firmware step succeeded or was not needed.
  if (firmwareResult == pxr::status::kOk && logicOk &&
      m_newestLogicVersion != m_loadedLogicVersion) {
    const uint16_t version = m_newestLogicVersion;
    const std::string serial = m_serialNumber.toStdString();
    RunProbeWork([&] { logicOk = logic_->UpdateLogic(version, serial, session_->Files()); },
                 tr("The logic device"));
  }
  if (firmwareResult == pxr::status::kOk && logicOk) {
    // The identity is read again after both steps, so the loaded versions come from the probe.
    RunProbeWork([&] { firmwareResult = session_->ReadIdentity(); });
    TakeIdentity(firmwareResult);
  }
  if (firmwareResult == pxr::status::kOk && logicOk) {
    UpdateData(false);
    SetStatus(QStringLiteral("Updating firmware and logic passed!"));
    // Update stays enabled only while a version still differs.
    ui_->updateButton->setEnabled(UpdateWanted());
  } else {
    SetStatus(QStringLiteral("Updating firmware and logic failed!"));
    // Zeroing the loaded versions makes UpdateWanted true whenever a newest version is non-zero.
    m_loadedVersion = 0;
    m_loadedLogicVersion = 0;
  }
  ShowCurrentLabels(false);
}

void CPxrhsDlg::OnErase() {
  if (!Confirm("Erase Flash and EPLD?")) return;
  pxr::WaitCursor cursor(Prompt());
  SetStatus(QStringLiteral("Erasing Flash and EPLD ..."));
  bool logicOk = false;
  RunProbeWork([&] { logicOk = logic_->EraseLogicDevice(); }, tr("The erase of the logic device"));
  SetStatus(QStringLiteral("Erasing all flash sectors ..."));
  int32_t result = pxr::status::kOk;
  // The flash erase runs even when the logic erase failed; both results decide the outcome.
  RunProbeWork([&] { result = pxr::pxr7::EraseAllFlashSectors(session_->GetLoader()); },
               tr("The erase of the flash"));
  if (result == pxr::status::kOk && logicOk) {
    UpdateData(false);
    SetStatus(QStringLiteral("Erasing Flash and EPLD passed!"));
    ui_->updateButton->setEnabled(true);
  } else {
    SetStatus(QStringLiteral("Erasing Flash and EPLD failed!"));
    m_loadedVersion = 0;
    m_loadedLogicVersion = 0;
  }
  // As the labels have always read after an erase, spelling included.
  ui_->loadedVersionLabel->setText(QStringLiteral("unkown"));
  ui_->loadedLogicLabel->setText(QStringLiteral("unkown"));
}

int32_t CPxrhsDlg::Transmit(const pxr::NetworkSetup& network) {
  // Writes the network block through the session's loader and returns its status to the base
  // class.
  return pxr::pxr7::WriteSetupBlock(session_->GetLoader(), network);
}
