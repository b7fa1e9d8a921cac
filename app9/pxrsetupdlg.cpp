/*
 * Implements the PXR9 dialog's model-specific parts on top of ProbeDialog. The constructor builds
 * the controls and a ProbeSession from the environment's profile and firmware directory, attaches
 * both to the base class, and adds an About action. UpdateData moves values between controls and
 * members. The Update and Erase handlers run their loader work through RunProbeWork, then set the
 * version members and texts and show them with UpdateData(false). Connect and Transmit supply only
 * their model parts: the channel text with its fallback, and the configuration store.
 */
#include "app9/pxrsetupdlg.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app9/aboutdlg.h"
#include "app9/system_menu.h"
#include "firmware/flash_check.h"
#include "firmware/update.h"
#include "frontend/channel.h"
#include "link/status.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"
#include "ui_pxrsetupdlg.h"

namespace {

QString FromStd(const std::string& s) {
  return QString::fromStdString(s);
}
QString Version(uint16_t v) {
  return FromStd(pxr::FormatVersion(v));
}

}  // namespace

// session_ is built from env_, not environment, because environment has already been moved from;
// this works only because env_ is declared before session_.
CPxrsetupDlg::CPxrsetupDlg(DialogEnvironment environment, QWidget* parent)
    : ProbeDialog(pxr::Pxr9DialogModel(), environment.prompt, parent),
      env_(std::move(environment)),
      ui_(std::make_unique<Ui::CPxrsetupDlg>()),
      session_(
          std::make_unique<pxr::ProbeSession>(*env_.profile, Status(), env_.firmwareDirectory)) {
  Q_INIT_RESOURCE(pxrsetup);
  ui_->setupUi(this);
  AttachSession(*session_, std::string(env_.profile->firmwareBaseName));
  AttachControls();
  m_speedCombo = ui_->speedCombo;
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // exchanging_ is true while UpdateData(false) sets the combo index. That programmatic change
  // then does not re-enter OnPortChanged, which itself calls UpdateData.
  connect(ui_->portCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (!exchanging_) OnPortChanged();
  });

  // Where the window system has no system menu for the program to extend, the About entry
  // lives in the dialog's context menu and on F1.
  auto* about = new QAction(tr("&About Zelvar Setup..."), this);
  about->setShortcut(QKeySequence::HelpContents);
  about->setShortcutContext(Qt::WindowShortcut);
  // F1 and the context menu reach the same OnSysCommand path as the system menu entry.
  connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // Item 0 is the network entry; EnableSpeedList and ConnectWork also treat index 0 as the network
  // channel.
  ui_->portCombo->setItemData(0, tr("UDP port 2001 of the PXR IP Address"), Qt::ToolTipRole);
}

// The session ends with the dialog; OK and Cancel have started the firmware already.
CPxrsetupDlg::~CPxrsetupDlg() = default;

bool CPxrsetupDlg::UpdateData(bool saveAndValidate) {
  // Each entry ties an edit to its member; the four address edits carry kAddressTextLimit, the
  // rest 0.
  const pxr::TextControl texts[] = {
      {ui_->pxrIpEdit, nullptr, &m_pxrIp, pxr::kAddressTextLimit},
      {ui_->subnetMaskEdit, nullptr, &m_subnetMask, pxr::kAddressTextLimit},
      {ui_->gatewayEdit, nullptr, &m_gateway, pxr::kAddressTextLimit},
      {ui_->serialNumberEdit, nullptr, &m_serialNumber, 0},
      {ui_->macAddressEdit, nullptr, &m_macAddress, 0},
      {ui_->loadedVersionEdit, nullptr, &m_loadedVersionText, 0},
      {ui_->newestVersionEdit, nullptr, &m_newestVersionText, 0},
      {ui_->loaderVersionEdit, nullptr, &m_loaderVersionText, 0},
      {ui_->hostIpEdit, nullptr, &m_hostIp, pxr::kAddressTextLimit},
      {ui_->configFileEdit, nullptr, &m_configFile, 0},
  };
  // On save, the combo indices are taken without checks; only ExchangeTexts decides the result.
  if (saveAndValidate) {
    m_portIndex = ui_->portCombo->currentIndex();
    m_speedIndex = ui_->speedCombo->currentIndex();
    return ExchangeTexts(texts, true);
  }
  exchanging_ = true;
  // An index at or past the item count selects -1, leaving the combo empty. For example,
  // m_portIndex 5 with 3 items shows no entry.
  ui_->portCombo->setCurrentIndex(m_portIndex < ui_->portCombo->count() ? m_portIndex : -1);
  ui_->speedCombo->setCurrentIndex(m_speedIndex < ui_->speedCombo->count() ? m_speedIndex : -1);
  ExchangeTexts(texts, false);
  exchanging_ = false;
  return true;
}

void CPxrsetupDlg::EnableSpeedList() {
  // The network port has no baud rate, so the speed list is enabled only for other ports.
  ui_->speedCombo->setEnabled(m_portIndex != 0);
}

void CPxrsetupDlg::OnInitDialog() {
  // The result is kept, so the About entry is appended at most once over repeated OnInitDialog
  // calls; a failed attempt is tried again next time.
  if (!systemMenuExtended_) {
    systemMenuExtended_ =
        AppendSystemMenuCommand(this, tr("&About Zelvar Setup..."), kAboutCommand);
  }
  ResetProbeState(ui_->newestVersionEdit);
  m_newestVersionText = Version(m_newestVersion);
  EnableSpeedList();
  UpdateData(false);
}

void CPxrsetupDlg::OnPortChanged() {
  UpdateData(true);  // a failed check has shown its message; the handler goes on
  // The new port index has been read first, so EnableSpeedList sees it; the members are then
  // written back to the controls.
  EnableSpeedList();
  UpdateData(false);
}

void CPxrsetupDlg::IdentityTaken(int32_t result) {
  // Only on kOk are the version texts rebuilt; on failure the old texts stay, but the controls are
  // still refreshed.
  if (result == pxr::status::kOk) {
    m_loaderVersionText = Version(m_loaderVersion);
    m_loadedVersionText = Version(m_loadedVersion);
  }
  UpdateData(false);
}

std::function<int32_t()> CPxrsetupDlg::ConnectWork() {
  const std::string spec = pxr::ChannelText(m_portIndex, m_speedIndex, m_pxrIp.toStdString());
  pxr::ConnectOptions options;
  // A network probe that does not answer at the address given is looked for at the fallback
  // address for the last attempts.
  if (m_portIndex == 0) options.fallbackSpec = "NETWORK " + env_.fallbackAddress.toStdString();
  // spec and options are captured by value, but this is captured too, so the work must not outlive
  // the dialog.
  return [this, spec, options] { return session_->Connect(spec, options); };
}

void CPxrsetupDlg::OnUpdate() {
  pxr::WaitCursor cursor(Prompt());
  int32_t result = pxr::status::kOk;
  bool updated = true;
  // Equal versions skip the transfer and go straight to rereading the identity, with updated still
  // true.
  if (m_newestVersion != m_loadedVersion) {
    const std::string path =
        session_->Files().FirmwarePath(env_.profile->firmwareBaseName, m_newestVersion);
    RunProbeWork(
        [&] {
          result = pxr::pxr9::UpdateFirmware(session_->GetLoader(), session_->Report(), path);
        },
        tr("The firmware"));
    updated = result == pxr::status::kOk;
  }
  if (!updated) {
    Message("Firmware update failed!");
    SetStatus(QStringLiteral("Updating firmware failed!"));
    // A loaded version of 0 keeps UpdateWanted true whenever the newest version is not 0.
    m_loadedVersion = 0;
  } else {
    // After a transfer, or with the versions already equal, the identity is read again before the
    // status is decided.
    RunProbeWork([&] { result = session_->ReadIdentity(); });
    TakeIdentity(result);
    if (result != pxr::status::kOk) {
      SetStatus(QStringLiteral("Updating firmware failed!"));
      m_loadedVersion = 0;
    } else {
      SetStatus(QStringLiteral("Updating firmware passed!"));
      // Update stays enabled only while the reread loaded version still differs from the newest.
      ui_->updateButton->setEnabled(m_newestVersion != m_loadedVersion);
    }
  }
  m_loadedVersionText = Version(m_loadedVersion);
  UpdateData(false);
}

void CPxrsetupDlg::OnErase() {
  if (!Confirm("Erase/Check Flash?")) return;
  pxr::WaitCursor cursor(Prompt());
  SetStatus(QStringLiteral("Erasing Flash ..."));
  // crc is filled by EraseAndCheckFlash and shown only on kOk.
  uint16_t crc = 0;
  int32_t result = 0;
  RunProbeWork(
      [&] {
        result = pxr::pxr9::EraseAndCheckFlash(session_->GetLoader(), session_->Report(), crc);
      },
      tr("The erase of the flash"));
  if (result == pxr::status::kOk) {
    UpdateData(false);
    SetStatus(QStringLiteral("Erasing Flash passed! (CRC=%1)").arg(crc));
    // After a passed erase, Update is enabled whatever the versions.
    ui_->updateButton->setEnabled(true);
  } else if (result == pxr::status::kIllegalData) {
    SetStatus(QStringLiteral("Illegal data in boot/loader sectors detected!"));
  } else {
    SetStatus(QStringLiteral("Erasing Flash failed!"));
  }
  // Every outcome, kIllegalData and failure included, resets the loaded version to 0, so
  // UpdateWanted then holds for any newest version other than 0.
  m_loadedVersion = 0;
  m_loadedVersionText = Version(m_loadedVersion);
  UpdateData(false);
}

int32_t CPxrsetupDlg::Transmit(const pxr::NetworkSetup& network) {
  pxr::pxr9::Loader& loader = session_->GetLoader();
  // Without a factory, TransmitSetup gets a null store; a made store lives only for this call.
  auto store = env_.makeStore ? env_.makeStore(loader) : nullptr;
  return pxr::pxr9::TransmitSetup(loader, network, store.get());
}

bool CPxrsetupDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  int id = 0;
  // The mask clears the low four bits, so ids 0x10 to 0x1F all count as the About command; for
  // example, 0x13 matches.
  if (SystemMenuCommandOf(eventType, message, id) && (id & 0xFFF0) == kAboutCommand) {
    // While busy, the command is consumed (true, result 0) but opens nothing.
    if (!Busy()) OnSysCommand(id);
    *result = 0;
    return true;
  }
  // Every other native event goes to QDialog unchanged.
  return QDialog::nativeEvent(eventType, message, result);
}

void CPxrsetupDlg::OnSysCommand(int id) {
  if ((id & 0xFFF0) == kAboutCommand) {
    // The box is modal and uses the base class's m_icon.
    CAboutDlg about(*env_.profile, m_icon, this);
    about.exec();
  }
}
