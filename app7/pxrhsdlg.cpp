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

CPxrhsDlg::CPxrhsDlg(Pxr7DialogEnvironment environment, QWidget* parent)
    : ProbeDialog(environment.prompt, kAppTitle, parent),
      env_(std::move(environment)),
      ui_(std::make_unique<Ui::CPxrhsDlg>()),
      notice_(std::make_unique<pxr::GuiThreadNotice>(this, Prompt(), kAppTitle)),
      session_(std::make_unique<pxr::Pxr7Session>(Status(), env_.firmwareDirectory, env_.progress)),
      logic_(std::make_unique<pxr::pxr7::LogicProgrammer>(session_->GetLoader(), session_->Report(),
                                                          *notice_)) {
  Q_INIT_RESOURCE(pxr7setup);
  ui_->setupUi(this);
  AttachStatusLine(ui_->statusLine);
  session_->GetLink().SetCancel(&StopFlag());
  m_eraseButton = ui_->eraseButton;
  m_transmitButton = ui_->transmitButton;
  m_connectButton = ui_->connectButton;
  m_currentButton = ui_->currentButton;
  m_updateButton = ui_->updateButton;
  m_loaderVersionLabel = ui_->loaderVersionLabel;
  m_statusLine = ui_->statusLine;
  m_newestLogicLabel = ui_->newestLogicLabel;
  m_loadedLogicLabel = ui_->loadedLogicLabel;
  m_newestVersionLabel = ui_->newestVersionLabel;
  m_loadedVersionLabel = ui_->loadedVersionLabel;
  m_icon = QIcon(QStringLiteral(":/pxr7setup.png"));
  setWindowIcon(m_icon);
  // A caption without a system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  connect(ui_->connectButton, &QPushButton::clicked, this, &CPxrhsDlg::OnConnect);
  connect(ui_->currentButton, &QPushButton::clicked, this, &CPxrhsDlg::OnCurrent);
  connect(ui_->updateButton, &QPushButton::clicked, this, &CPxrhsDlg::OnUpdate);
  connect(ui_->eraseButton, &QPushButton::clicked, this, &CPxrhsDlg::OnErase);
  connect(ui_->transmitButton, &QPushButton::clicked, this, &CPxrhsDlg::OnTransmit);
  connect(ui_->okButton, &QPushButton::clicked, this, &ProbeDialog::accept);
  connect(ui_->cancelButton, &QPushButton::clicked, this, &ProbeDialog::reject);
  LoadPortMap(session_->Ports(), ui_->portCombo, 0);
}

// The session ends with the dialog; OK and Cancel have started the firmware already.
CPxrhsDlg::~CPxrhsDlg() {
  logic_.reset();
  session_.reset();
}

int CPxrhsDlg::DoModal() {
  OnInitDialog();
  return exec();
}

bool CPxrhsDlg::UpdateData(bool saveAndValidate) {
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
    ui_->portCombo->setCurrentIndex(m_portIndex < ui_->portCombo->count() ? m_portIndex : -1);
    ui_->speedCombo->setCurrentIndex(m_speedIndex < ui_->speedCombo->count() ? m_speedIndex : -1);
    return ExchangeTexts(texts, false);
  }
  m_portIndex = ui_->portCombo->currentIndex();
  m_speedIndex = ui_->speedCombo->currentIndex();
  if (!ExchangeTexts(texts, true)) return false;
  if (pxr::ParseIpAddress(m_pxrIp.toStdString()) == pxr::setup::kInvalidAddress) {
    Prompt().ShowMessage("Invalid IP address!", kAppTitle, pxr::UserPrompt::Icon::kExclamation);
    ui_->pxrIpEdit->setFocus();
    ui_->pxrIpEdit->selectAll();
    return false;
  }
  return true;
}

void CPxrhsDlg::TakeIdentity(int32_t result) {
  if (result == pxr::status::kOk) {
    const pxr::ProbeIdentity& id = session_->Identity();
    m_loaderVersion = id.loaderVersion;
    m_loadedVersion = id.firmwareVersion;
    m_loadedLogicVersion = id.logicVersion;
    m_serialNumber = QString::fromStdString(id.serialText);
  }
  m_macAddress = QStringLiteral("029A4E") + m_serialNumber.left(6);
}

void CPxrhsDlg::ShowCurrentLabels(bool loader) {
  if (loader) ui_->loaderVersionLabel->setText(Version(m_loaderVersion));
  ui_->loadedVersionLabel->setText(Version(m_loadedVersion));
  ui_->loadedLogicLabel->setText(Version(m_loadedLogicVersion));
}

void CPxrhsDlg::ApplyUpdateRule() {
  ui_->updateButton->setEnabled(m_newestVersion != m_loadedVersion ||
                                m_newestLogicVersion != m_loadedLogicVersion);
}

void CPxrhsDlg::OnInitDialog() {
  UpdateData(false);
  SetStatus(QString());
  ShowPortDevices(session_->Ports(), ui_->portCombo, 0);
  m_loadedVersion = m_loadedLogicVersion = m_loaderVersion = 0;
  m_newestVersion = session_->NewestFirmware();
  m_newestLogicVersion = session_->NewestLogic();
  ui_->newestVersionLabel->setText(Version(m_newestVersion));
  ui_->newestVersionLabel->setToolTip(QString::fromStdString(
      session_->Files().WhereText(pxr::Pxr7Session::kFirmwareBaseName, m_newestVersion)));
  ui_->newestLogicLabel->setText(Version(m_newestLogicVersion));
  ui_->connectButton->setEnabled(true);
  ui_->currentButton->setEnabled(false);
  ui_->transmitButton->setEnabled(false);
  ui_->updateButton->setEnabled(false);
  ui_->eraseButton->setEnabled(false);
}

void CPxrhsDlg::OnConnect() {
  if (!UpdateData(true)) return;
  Prompt().BeginWaitCursor();
  SetStatus(QStringLiteral("Connecting to PXR Loader ..."));
  int32_t result = pxr::status::kNoAnswer7;
  const int port = m_portIndex, speed = m_speedIndex;
  RunProbeWork([&] { result = session_->ConnectPort(port, speed); });
  TakeIdentity(result);
  if (result == pxr::status::kOk) {
    UpdateData(false);
    ShowCurrentLabels(true);
  }
  Prompt().EndWaitCursor();
  if (!session_->Connected()) {
    Message(result != pxr::status::kOk ? "Cannot connect to PXR loader!"
                                       : "There is no PXR7 connected!");
    SetStatus(QStringLiteral("Connecting to PXR loader failed!"));
    return;
  }
  SetStatus(QStringLiteral("Connecting to PXR Loader passed!"));
  ShowCurrentLabels(true);
  ui_->connectButton->setEnabled(false);
  ui_->currentButton->setEnabled(true);
  ui_->eraseButton->setEnabled(true);
  ui_->transmitButton->setEnabled(true);
  ApplyUpdateRule();
}

void CPxrhsDlg::OnCurrent() {
  Prompt().BeginWaitCursor();
  SetStatus(QStringLiteral("Reading current versions, please wait."));
  int32_t result = pxr::status::kOk;
  RunProbeWork([&] { result = session_->ReadIdentity(); });
  TakeIdentity(result);
  if (result == pxr::status::kOk) {
    UpdateData(false);
    ShowCurrentLabels(true);
  }
  Prompt().EndWaitCursor();
  if (result != pxr::status::kOk) {
    Message("Communication with PXR failed!");
    SetStatus(QStringLiteral("Reading current versions failed!"));
    return;
  }
  SetStatus(QStringLiteral("Reading current versions passed!"));
  ApplyUpdateRule();
}

void CPxrhsDlg::OnUpdate() {
  Prompt().BeginWaitCursor();
  int32_t firmwareResult = pxr::status::kOk;
  bool logicOk = true;
  // Both files are read and checked before anything on the probe is erased.
  const pxr::pxr7::UpdateFiles plan{m_newestVersion != m_loadedVersion,
                                    session_->FirmwarePath(m_newestVersion),
                                    m_newestLogicVersion != m_loadedLogicVersion,
                                    m_newestLogicVersion, m_serialNumber.toStdString()};
  auto checked = pxr::pxr7::UpdateFilesResult::kOk;
  RunProbeWork([&] {
    checked = pxr::pxr7::CheckUpdateFiles(plan, session_->Files(), session_->Report(), *notice_);
  });
  if (checked == pxr::pxr7::UpdateFilesResult::kBadFirmware) {
    firmwareResult = pxr::status::kInvalidFirmware;
    Message("Firmware update failed!");
  }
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
  if (firmwareResult == pxr::status::kOk && logicOk &&
      m_newestLogicVersion != m_loadedLogicVersion) {
    const uint16_t version = m_newestLogicVersion;
    const std::string serial = m_serialNumber.toStdString();
    RunProbeWork([&] { logicOk = logic_->UpdateLogic(version, serial, session_->Files()); },
                 tr("The logic device"));
  }
  if (firmwareResult == pxr::status::kOk && logicOk) {
    RunProbeWork([&] { firmwareResult = session_->ReadIdentity(); });
    TakeIdentity(firmwareResult);
  }
  if (firmwareResult == pxr::status::kOk && logicOk) {
    UpdateData(false);
    SetStatus(QStringLiteral("Updating firmware and logic passed!"));
    ApplyUpdateRule();
  } else {
    SetStatus(QStringLiteral("Updating firmware and logic failed!"));
    m_loadedVersion = 0;
    m_loadedLogicVersion = 0;
  }
  ShowCurrentLabels(false);
  Prompt().EndWaitCursor();
}

void CPxrhsDlg::OnErase() {
  if (!Prompt().AskYesNo("Erase Flash and EPLD?", kAppTitle)) return;
  Prompt().BeginWaitCursor();
  SetStatus(QStringLiteral("Erasing Flash and EPLD ..."));
  bool logicOk = false;
  RunProbeWork([&] { logicOk = logic_->EraseLogicDevice(); }, tr("The erase of the logic device"));
  SetStatus(QStringLiteral("Erasing all flash sectors ..."));
  int32_t result = pxr::status::kOk;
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
  Prompt().EndWaitCursor();
}

void CPxrhsDlg::OnTransmit() {
  if (!UpdateData(true)) return;
  Prompt().BeginWaitCursor();
  SetStatus(QStringLiteral("Writing setup data ...."));
  // The texts go into the setup block as bytes, one to one (Latin-1), as the document keeps them.
  const std::string hostIp = m_hostIp.toLatin1().toStdString(),
                    pxrIp = m_pxrIp.toLatin1().toStdString(),
                    subnet = m_subnetMask.toLatin1().toStdString(),
                    gateway = m_gateway.toLatin1().toStdString(),
                    configFile = m_configFile.toLatin1().toStdString();
  int32_t result = pxr::status::kOk;
  RunProbeWork(
      [&] {
        result = pxr::pxr7::WriteSetupBlock(session_->GetLoader(), hostIp, pxrIp, subnet, gateway,
                                            configFile);
      },
      tr("The setup data"));
  Prompt().EndWaitCursor();
  if (result == pxr::status::kOk) {
    SetStatus(QStringLiteral("Writing setup data passed"));
  } else {
    SetStatus(QStringLiteral("Writing setup data failed!"));
    Prompt().ShowMessage("Transfer failed!", "Error", pxr::UserPrompt::Icon::kExclamation);
  }
}

void CPxrhsDlg::StartSessionFirmwareAndClose() {
  session_->StartFirmwareAndClose();
}
