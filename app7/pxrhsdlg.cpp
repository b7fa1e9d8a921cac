#include "app7/pxrhsdlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "frontend/channel.h"
#include "frontend/widgets/probe_work.h"
#include "frontend/widgets/qt_prompt.h"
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
    : QDialog(parent),
      env_(std::move(environment)),
      ui_(std::make_unique<Ui::CPxrhsDlg>()),
      prompt_(env_.prompt),
      status_(std::make_unique<pxr::LabelStatusLine>()),
      notice_(std::make_unique<pxr::GuiThreadNotice>(this, prompt_, kAppTitle)),
      session_(std::make_unique<pxr::Pxr7Session>(*status_, env_.firmwareDirectory)),
      logic_(std::make_unique<pxr::pxr7::LogicProgrammer>(session_->GetLoader(), session_->Report(),
                                                          *notice_)) {
  Q_INIT_RESOURCE(pxr7setup);
  ui_->setupUi(this);
  status_->SetLabel(ui_->statusLine);
  if (prompt_ == nullptr) {
    ownPrompt_ = std::make_unique<pxr::QtPrompt>(this);
    prompt_ = ownPrompt_.get();
  }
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
  connect(ui_->okButton, &QPushButton::clicked, this, &CPxrhsDlg::accept);
  connect(ui_->cancelButton, &QPushButton::clicked, this, &CPxrhsDlg::reject);
  for (int n = 1; n <= pxr::PortMap::kPorts; ++n) {
    ui_->portCombo->setItemData(n - 1, QString::fromStdString(session_->Ports().Device(n)),
                                Qt::ToolTipRole);
  }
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
  struct Text {
    QLineEdit* edit;
    QLabel* label;
    QString* member;
    int limit;  // 0: none
  };
  const Text texts[] = {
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
    for (const Text& t : texts) {
      if (t.edit) t.edit->setText(*t.member);
      if (t.label) t.label->setText(*t.member);
    }
    return true;
  }
  m_portIndex = ui_->portCombo->currentIndex();
  m_speedIndex = ui_->speedCombo->currentIndex();
  for (const Text& t : texts) {
    *t.member = t.edit ? t.edit->text() : t.label->text();
    if (t.limit > 0 && t.member->size() > t.limit) {
      prompt_->ShowMessage(
          tr("Please enter no more than %1 characters.").arg(t.limit).toStdString(), kAppTitle,
          pxr::UserPrompt::Icon::kWarning);
      t.edit->setFocus();
      t.edit->selectAll();
      return false;
    }
  }
  if (pxr::ParseIpAddress(m_pxrIp.toStdString()) == pxr::setup::kInvalidAddress) {
    prompt_->ShowMessage("Invalid IP address!", kAppTitle, pxr::UserPrompt::Icon::kExclamation);
    ui_->pxrIpEdit->setFocus();
    ui_->pxrIpEdit->selectAll();
    return false;
  }
  return true;
}

void CPxrhsDlg::SetStatus(const QString& text) {
  ui_->statusLine->setText(text);
}

void CPxrhsDlg::Message(const char* text) {
  prompt_->ShowMessage(text, kAppTitle, pxr::UserPrompt::Icon::kNone);
}

void CPxrhsDlg::RunProbeWork(const std::function<void()>& work) {
  busy_ = true;
  pxr::RunProbeWork(work);
  busy_ = false;
}

void CPxrhsDlg::TakeIdentity() {
  const pxr::ProbeIdentity& id = session_->Identity();
  m_loaderVersion = id.loaderVersion;
  m_loadedVersion = id.firmwareVersion;
  m_loadedLogicVersion = id.logicVersion;
  m_serialNumber = QString::fromStdString(id.serialText);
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
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Connecting to PXR Loader ..."));
  int32_t result = pxr::status::kNoAnswer7;
  const int port = m_portIndex, speed = m_speedIndex;
  RunProbeWork([&] { result = session_->ConnectPort(port, speed); });
  TakeIdentity();
  if (result == pxr::status::kOk) {
    UpdateData(false);
    ShowCurrentLabels(true);
  }
  prompt_->EndWaitCursor();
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
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Reading current versions, please wait."));
  int32_t result = pxr::status::kOk;
  RunProbeWork([&] { result = session_->ReadIdentity(); });
  TakeIdentity();
  if (result == pxr::status::kOk) {
    UpdateData(false);
    ShowCurrentLabels(true);
  }
  prompt_->EndWaitCursor();
  if (result != pxr::status::kOk) {
    Message("Communication with PXR failed!");
    SetStatus(QStringLiteral("Reading current versions failed!"));
    return;
  }
  SetStatus(QStringLiteral("Reading current versions passed!"));
  ApplyUpdateRule();
}

void CPxrhsDlg::OnUpdate() {
  prompt_->BeginWaitCursor();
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
    RunProbeWork([&] {
      firmwareResult =
          pxr::pxr7::FlashFirmwareFile(session_->GetLoader(), session_->Report(), path);
    });
    if (firmwareResult != pxr::status::kOk) Message("Firmware update failed!");
  }
  if (firmwareResult == pxr::status::kOk && logicOk &&
      m_newestLogicVersion != m_loadedLogicVersion) {
    const uint16_t version = m_newestLogicVersion;
    const std::string serial = m_serialNumber.toStdString();
    RunProbeWork([&] { logicOk = logic_->UpdateLogic(version, serial, session_->Files()); });
  }
  if (firmwareResult == pxr::status::kOk && logicOk) {
    RunProbeWork([&] { firmwareResult = session_->ReadIdentity(); });
    TakeIdentity();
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
  prompt_->EndWaitCursor();
}

void CPxrhsDlg::OnErase() {
  if (!prompt_->AskYesNo("Erase Flash and EPLD?", kAppTitle)) return;
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Erasing Flash and EPLD ..."));
  bool logicOk = false;
  RunProbeWork([&] { logicOk = logic_->EraseLogicDevice(); });
  SetStatus(QStringLiteral("Erasing all flash sectors ..."));
  int32_t result = pxr::status::kOk;
  RunProbeWork([&] { result = pxr::pxr7::EraseAllFlashSectors(session_->GetLoader()); });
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
  prompt_->EndWaitCursor();
}

void CPxrhsDlg::OnTransmit() {
  if (!UpdateData(true)) return;
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Writing setup data ...."));
  // The texts go into the setup block as bytes, one to one (Latin-1), as the document keeps them.
  const std::string hostIp = m_hostIp.toLatin1().toStdString(),
                    pxrIp = m_pxrIp.toLatin1().toStdString(),
                    subnet = m_subnetMask.toLatin1().toStdString(),
                    gateway = m_gateway.toLatin1().toStdString(),
                    configFile = m_configFile.toLatin1().toStdString();
  int32_t result = pxr::status::kOk;
  RunProbeWork([&] {
    result = pxr::pxr7::WriteSetupBlock(session_->GetLoader(), hostIp, pxrIp, subnet, gateway,
                                        configFile);
  });
  prompt_->EndWaitCursor();
  if (result == pxr::status::kOk) {
    SetStatus(QStringLiteral("Writing setup data passed"));
  } else {
    SetStatus(QStringLiteral("Writing setup data failed!"));
    prompt_->ShowMessage("Transfer failed!", "Error", pxr::UserPrompt::Icon::kExclamation);
  }
}

void CPxrhsDlg::StartFirmwareAndClose() {
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Starting firmware please wait...."));
  RunProbeWork([&] { session_->StartFirmwareAndClose(); });
  prompt_->EndWaitCursor();
}

void CPxrhsDlg::OnOK() {
  StartFirmwareAndClose();
  if (!UpdateData(true)) return;
  QDialog::accept();
}

void CPxrhsDlg::OnCancel() {
  StartFirmwareAndClose();
  QDialog::reject();
}

void CPxrhsDlg::accept() {
  if (!busy_) OnOK();
}

void CPxrhsDlg::reject() {
  if (!busy_) OnCancel();
}
