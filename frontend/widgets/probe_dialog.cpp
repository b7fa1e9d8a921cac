/*
 * Holds the behaviour both probe models' Update/Setup dialogs share, with one constant table per
 * model for what differs. A derived dialog calls AttachSession, then AttachControls, and DoModal
 * runs its OnInitDialog before exec. Each handler follows one path: read the controls with
 * UpdateData, run the probe request through RunProbeWork on a worker thread while a nested event
 * loop keeps the window live, then set the status line, message boxes and button states from the
 * result. busy_, stop_ and asking_ are shared by RunProbeWork, AskToStop, ShowProgress and the
 * accept/reject/close overrides, which refuse to end the dialog while work runs.
 */
#include "frontend/widgets/probe_dialog.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <thread>

#include "frontend/settings.h"
#include "frontend/widgets/qt_prompt.h"
#include "link/port_map.h"
#include "link/status.h"

namespace pxr {

namespace {

// "m:ss" for a time in milliseconds.
QString Duration(qint64 ms) {
  // Rounds up to whole seconds, so any remaining fraction shows as a full second: 61001 ms gives
  // 62 s, shown as "1:02"; 0 ms gives "0:00".
  const qint64 seconds = (ms + 999) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A control of the dialog's template by its object name.
template <class T>
T* Named(QObject& dialog, const char* name) {
  // Q_ASSERT only checks in debug builds; in a release build a missing name yields a null pointer.
  T* found = dialog.findChild<T*>(QString::fromLatin1(name));
  Q_ASSERT(found != nullptr);
  return found;
}

// The progress estimate needs this much history before it says how long is left.
constexpr qint64 kEstimateAfterMs = 500;

constexpr UserPrompt::Icon kWarning = UserPrompt::Icon::kWarning;
constexpr UserPrompt::Icon kExclamation = UserPrompt::Icon::kExclamation;

// title, icon, Connect's text for a probe of the other model, the Port list index of COM1,
// Connect enabled when connected, the icon of "Transfer failed!", the texts as Latin-1.
constexpr ProbeDialogModel kPxr9Model{
    "Zelvar", ":/pxrsetup.png", "There is no PXR9 connected!", 1, true, kWarning, false};
// pxr7setup keeps its document's texts as bytes, one to one.
constexpr ProbeDialogModel kPxr7Model{
    "Zelvar Setup", ":/pxr7setup.png", "There is no PXR7 connected!", 0, false, kExclamation, true};

}  // namespace

// Both tables are namespace-scope constants, so the returned references stay valid for the whole
// program.
const ProbeDialogModel& Pxr9DialogModel() {
  return kPxr9Model;
}

const ProbeDialogModel& Pxr7DialogModel() {
  return kPxr7Model;
}

// A null prompt gets a QtPrompt owned by the dialog through ownPrompt_. The progress sink routes
// every procedure report to ShowProgress, which drops reports that arrive while no work runs.
ProbeDialog::ProbeDialog(const ProbeDialogModel& model, UserPrompt* prompt, QWidget* parent)
    : QDialog(parent), model_(model), title_(model.title), prompt_(prompt) {
  if (prompt_ == nullptr) {
    ownPrompt_ = std::make_unique<QtPrompt>(this);
    prompt_ = ownPrompt_.get();
  }
  status_.SetProgressSink([this](const QString& label, unsigned percent, uint64_t done,
                                 uint64_t total) { ShowProgress(label, percent, done, total); });
}

ProbeDialog::~ProbeDialog() = default;

int ProbeDialog::DoModal() {
  // The derived dialog's setup runs before exec, so the controls hold their values and states
  // before the window first shows.
  OnInitDialog();
  return exec();
}

void ProbeDialog::AttachControls() {
  portList_ = Named<QComboBox>(*this, "portCombo");
  m_statusLine = Named<QLabel>(*this, "statusLine");
  m_connectButton = Named<QPushButton>(*this, "connectButton");
  m_currentButton = Named<QPushButton>(*this, "currentButton");
  m_updateButton = Named<QPushButton>(*this, "updateButton");
  m_eraseButton = Named<QPushButton>(*this, "eraseButton");
  m_transmitButton = Named<QPushButton>(*this, "transmitButton");
  m_icon = QIcon(QString::fromLatin1(model_.icon));
  setWindowIcon(m_icon);
  connect(m_connectButton, &QPushButton::clicked, this, [this] { OnConnect(); });
  connect(m_currentButton, &QPushButton::clicked, this, [this] { OnCurrent(); });
  connect(m_updateButton, &QPushButton::clicked, this, [this] { OnUpdate(); });
  connect(m_eraseButton, &QPushButton::clicked, this, [this] { OnErase(); });
  connect(m_transmitButton, &QPushButton::clicked, this, [this] { OnTransmit(); });
  connect(Named<QPushButton>(*this, "okButton"), &QPushButton::clicked, this, &ProbeDialog::accept);
  connect(Named<QPushButton>(*this, "cancelButton"), &QPushButton::clicked, this,
          &ProbeDialog::reject);
  // session_ is dereferenced here, so AttachSession must already have run.
  LoadPortOverrides(session_->Ports());
  ShowPortDevices();

  QLabel* statusLine = m_statusLine;
  status_.SetLabel(statusLine);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setRange(0, 100);
  progressBar_->setAccessibleName(tr("Progress"));
  stopButton_ = new QPushButton(tr("&Stop"), this);
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  stopButton_->setAutoDefault(false);
  // The keyboard reaches Stop through Escape; typed keys never land on it.
  stopButton_->setFocusPolicy(Qt::NoFocus);
  connect(stopButton_, &QPushButton::clicked, this, &ProbeDialog::AskToStop);
  // Both start hidden; retaining their size keeps the window from changing height when they appear
  // or disappear.
  for (QWidget* w : {static_cast<QWidget*>(progressBar_), static_cast<QWidget*>(stopButton_)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);  // the window keeps its size when the row empties
    w->setSizePolicy(policy);
    w->hide();
  }
  auto* row = new QHBoxLayout;
  row->addWidget(progressBar_, 1);
  row->addWidget(stopButton_);
  // The progress row goes directly under the status line only when the status line's parent uses a
  // box layout; otherwise the row is not placed in any layout.
  if (auto* box = qobject_cast<QBoxLayout*>(statusLine->parentWidget()->layout())) {
    box->insertLayout(box->indexOf(statusLine) + 1, row);
  }
}

void ProbeDialog::SetStatus(const QString& text) {
  status_.SetStatusText(text.toStdString());
}

void ProbeDialog::ShowPortDevices() {
  const PortMap& map = session_->Ports();
  // Port n sits at list index firstComIndex + n - 1: with the PXR7 table (0), COM1 is index 0;
  // with the PXR9 table (1), COM1 is index 1.
  for (int n = 1; n <= PortMap::kPorts; ++n) {
    portList_->setItemData(model_.firstComIndex + n - 1, QString::fromStdString(map.Device(n)),
                           Qt::ToolTipRole);
  }
}

void ProbeDialog::Message(const char* text) {
  prompt_->ShowMessage(text, title_, UserPrompt::Icon::kNone);
}

bool ProbeDialog::ExchangeTexts(std::span<const TextControl> texts, bool save) {
  if (!save) {
    for (const TextControl& t : texts) {
      if (t.edit) t.edit->setText(*t.value);
      if (t.label) t.label->setText(*t.value);
    }
    return true;
  }
  // The value is written before the limit check, so a text that is too long stays in its value,
  // and values read earlier in the table are kept.
  for (const TextControl& t : texts) {
    *t.value = t.edit ? t.edit->text() : t.label->text();
    if (t.limit > 0 && t.value->size() > t.limit) {
      prompt_->ShowMessage(
          tr("Please enter no more than %1 characters.").arg(t.limit).toStdString(), title_,
          UserPrompt::Icon::kWarning);
      t.edit->setFocus();
      t.edit->selectAll();
      return false;
    }
  }
  return true;
}

void ProbeDialog::RunProbeWork(const std::function<void()>& work, const QString& stopLeaves) {
  // Every control that takes input is disabled for the work and gets its own state back after.
  struct Saved {
    QPointer<QWidget> widget;
    bool disabled;
  };
  QList<Saved> saved;
  QPointer<QWidget> focus = focusWidget();
  // WA_Disabled records only an explicit disable, so a child that was greyed out only through its
  // parent is re-enabled correctly afterwards. QPointer skips widgets deleted in the meantime.
  for (QWidget* w : findChildren<QWidget*>()) {
    // Labels (the status line among them) only show; their selectable text gives them focus.
    if (w == stopButton_ || w->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(w)) continue;
    saved.push_back({w, w->testAttribute(Qt::WA_Disabled)});
    w->setEnabled(false);
  }
  QList<QPair<QAction*, bool>> actions;
  for (QAction* a : this->actions()) {
    actions.push_back({a, a->isEnabled()});
    a->setEnabled(false);
  }
  // Clearing the focus keeps typed keys from going to a control while it is disabled.
  if (QWidget* f = focusWidget()) f->clearFocus();

  busy_ = true;
  stop_ = false;
  stopLeaves_ = stopLeaves;
  progressLabel_.clear();
  if (progressBar_) progressBar_->reset();
  if (stopButton_) stopButton_->setVisible(!stopLeaves.isEmpty());

  QEventLoop loop;
  // The lambda captures loop and work by reference; this holds only because join below waits for
  // the thread before they go out of scope.
  std::thread worker([&] {
    work();
    // The queued call runs on the GUI thread after every signal the worker posted earlier, so quit
    // comes after the last progress and status update.
    QMetaObject::invokeMethod(
        &loop,
        [this, &loop] {
          // A stop question still open has nothing left to stop.
          QWidget* question = QApplication::activeModalWidget();
          // Checking asking_ ensures only the stop question is closed, never an unrelated modal
          // window.
          if (asking_ && question != nullptr && question != this) question->close();
          loop.quit();
        },
        Qt::QueuedConnection);
  });
  loop.exec();
  // The texts and progress the worker queued before its end have been shown by now.
  worker.join();

  busy_ = false;
  // stop_ is cleared so a stop requested for this work cannot refuse the first request of the next
  // work.
  stop_ = false;
  stopLeaves_.clear();
  if (progressBar_) progressBar_->hide();
  if (stopButton_) stopButton_->hide();
  for (const Saved& s : saved) {
    if (s.widget) s.widget->setEnabled(!s.disabled);
  }
  for (const auto& [action, enabled] : actions) action->setEnabled(enabled);
  // The saved focus is restored only if that widget still exists and is enabled after the states
  // are restored.
  if (focus && focus->isEnabled()) focus->setFocus();
}

void ProbeDialog::ResetProbeState(QWidget* newestVersion) {
  SetStatus(QString());
  ShowPortDevices();
  m_loadedVersion = 0;
  m_loaderVersion = 0;
  m_newestVersion = session_->NewestFirmware();
  newestVersion->setToolTip(QString::fromStdString(session_->FirmwareWhere(m_newestVersion)));
  m_connectButton->setEnabled(true);
  m_currentButton->setEnabled(false);
  m_transmitButton->setEnabled(false);
  m_updateButton->setEnabled(false);
  m_eraseButton->setEnabled(false);
}

void ProbeDialog::OnConnect() {
  if (!UpdateData(true)) return;
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Connecting to PXR Loader ..."));
  // The work is built on the GUI thread from the values UpdateData just read, before the worker
  // starts.
  const std::function<int32_t()> work = ConnectWork();
  int32_t result = status::kOk;
  RunProbeWork([&] { result = work(); });
  TakeIdentity(result);
  prompt_->EndWaitCursor();
  if (!session_->Connected()) {
    // A failed request gives the connection error; a good result with no connection means a probe
    // of the other model answered, so the model's noProbe text is shown.
    Message(result != status::kOk ? "Cannot connect to PXR loader!" : model_.noProbe);
    SetStatus(QStringLiteral("Connecting to PXR loader failed!"));
    return;
  }
  SetStatus(QStringLiteral("Connecting to PXR Loader passed!"));
  m_connectButton->setEnabled(model_.connectStaysEnabled);
  m_currentButton->setEnabled(true);
  m_eraseButton->setEnabled(true);
  m_transmitButton->setEnabled(true);
  m_updateButton->setEnabled(UpdateWanted());
}

void ProbeDialog::TakeIdentity(int32_t result) {
  // A failed read leaves what the last good one said (and the version a failed Update or an
  // Erase set to 0).
  if (result == status::kOk) {
    const ProbeIdentity& id = session_->Identity();
    m_loaderVersion = id.loaderVersion;
    m_loadedVersion = id.firmwareVersion;
    m_serialNumber = QString::fromStdString(id.serialText);
  }
  // The MAC text is rebuilt even after a failed read, from the serial number kept from the last
  // good read.
  m_macAddress = QString::fromStdString(MacAddressText(m_serialNumber.toStdString()));
  IdentityTaken(result);
}

void ProbeDialog::OnCurrent() {
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Reading current versions, please wait."));
  int32_t result = status::kOk;
  RunProbeWork([&] { result = session_->ReadIdentity(); });
  TakeIdentity(result);
  prompt_->EndWaitCursor();
  if (result != status::kOk) {
    Message("Communication with PXR failed!");
    SetStatus(QStringLiteral("Reading current versions failed!"));
    return;
  }
  SetStatus(QStringLiteral("Reading current versions passed!"));
  m_updateButton->setEnabled(UpdateWanted());
}

void ProbeDialog::OnTransmit() {
  if (!UpdateData(true)) return;
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Writing setup data ...."));
  const auto bytes = [this](const QString& text) {
    // With latin1Texts, characters outside Latin-1 become '?' through QString::toLatin1; otherwise
    // the texts go to the probe as UTF-8.
    return model_.latin1Texts ? text.toLatin1().toStdString() : text.toStdString();
  };
  const NetworkSetup network{bytes(m_pxrIp), bytes(m_subnetMask), bytes(m_gateway), bytes(m_hostIp),
                             bytes(m_configFile)};
  int32_t result = status::kOk;
  // Passing a non-empty stopLeaves shows the Stop button and lets Escape or closing the window
  // offer to stop.
  RunProbeWork([&] { result = Transmit(network); }, tr("The setup data"));
  prompt_->EndWaitCursor();
  if (result == status::kOk) {
    SetStatus(QStringLiteral("Writing setup data passed"));
  } else {
    SetStatus(QStringLiteral("Writing setup data failed!"));
    prompt_->ShowMessage("Transfer failed!", "Error", model_.transferFailedIcon);
  }
}

void ProbeDialog::StartFirmwareAndClose() {
  prompt_->BeginWaitCursor();
  SetStatus(QStringLiteral("Starting firmware please wait...."));
  // On a closed link the request fails at once; its result does not matter either way.
  RunProbeWork([this] { session_->StartFirmwareAndClose(); });
  prompt_->EndWaitCursor();
}

void ProbeDialog::OnOK() {
  // The firmware is started and the link closed before the controls are read, so a failed
  // UpdateData leaves the dialog open with the link already closed.
  StartFirmwareAndClose();
  if (!UpdateData(true)) return;
  QDialog::accept();
}

void ProbeDialog::OnCancel() {
  StartFirmwareAndClose();
  QDialog::reject();
}

void ProbeDialog::AskToStop() {
  // The question is skipped when no work runs, when the work allows no stop, when a question is
  // already open (a second Escape or close while it shows), or when a stop is already set.
  if (!busy_ || stopLeaves_.isEmpty() || asking_ || stop_) return;
  asking_ = true;
  const QString question =
      tr("Stop after the current request?\n\n%1 will be left incomplete. The probe stays in its "
         "loader until an update completes.")
          .arg(stopLeaves_);
  const bool yes = prompt_->AskYesNo(question.toStdString(), title_);
  // The work may have ended while the question was open; then there is nothing to stop.
  if (yes && busy_) stop_ = true;
  asking_ = false;
}

void ProbeDialog::ShowProgress(const QString& label, unsigned percent, uint64_t done,
                               uint64_t total) {
  if (!busy_ || progressBar_ == nullptr) return;
  // A new label starts a new phase: the clock and the baseline restart, so the estimate measures
  // only this phase's progress.
  if (label != progressLabel_) {
    progressLabel_ = label;
    progressClock_.start();
    progressStartDone_ = done;
  }
  QString format = QStringLiteral("%p%");
  if (total > 0) format += tr(" - %1 of %2").arg(done).arg(total);
  const qint64 elapsed = progressClock_.elapsed();
  // Example: 250 of 1000 done after 1000 ms from a baseline of 0 gives 1000 × 750 / 250 = 3000 ms,
  // shown as "25% - 250 of 1000 - 0:03 left". No estimate is shown before 500 ms, before any
  // progress, or once done reaches total.
  if (total > done && done > progressStartDone_ && elapsed >= kEstimateAfterMs) {
    const auto left =
        static_cast<qint64>(static_cast<double>(elapsed) * static_cast<double>(total - done) /
                            static_cast<double>(done - progressStartDone_));
    format += tr(" - %1 left").arg(Duration(left));
  }
  progressBar_->setFormat(format);
  progressBar_->setValue(static_cast<int>(percent));
  progressBar_->show();
}

void ProbeDialog::accept() {
  // While work runs, OK and Enter do nothing, so the link cannot be closed under the worker.
  if (!busy_) OnOK();
}

void ProbeDialog::reject() {
  // While work runs, Escape and Cancel only offer to stop; otherwise Cancel starts the firmware
  // and ends the dialog.
  if (busy_) {
    AskToStop();
  } else {
    OnCancel();
  }
}

void ProbeDialog::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window, and the objects the worker uses, alive until the work
  // ends.
  if (busy_) {
    event->ignore();
    AskToStop();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace pxr
