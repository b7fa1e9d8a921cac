// What the Update/Setup dialogs of both probe models do alike, written once: the prompt (the
// injected one or Qt's message boxes), the status line with a progress bar under it, the busy
// guard, probe work on a worker thread with a way to stop it, start-firmware-and-close on OK and
// Cancel, the configuration values the program opens the dialog with and takes back, the table
// that pairs text controls with values, the controls every template has, the port map, and the
// handlers' common parts: Connect's texts and buttons, Current, and Transmit. A table per model
// (ProbeDialogModel) holds what differs between the two; each dialog keeps its own template and
// the handlers that differ (Connect's channel, Update, Erase).
//
// While probe work runs, the window keeps painting and can be moved; its controls are disabled
// (input given to them meanwhile is dropped, never replayed) and get back their enabled states
// when the work ends, before the handler goes on. A progress bar follows the procedure's
// percentage. Where the handler names what a stop would leave incomplete, a Stop button, Escape
// and closing the window ask whether to stop after the request under way; Yes makes the link
// refuse the next request, so the procedure fails as it would on a broken line.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "frontend/user_prompt.h"
#include "frontend/widgets/probe_work.h"
#include "link/port_map.h"
#include "loader/identity.h"
#include "procedure/user_notice.h"
#include "setupdata/setup_block.h"

class QComboBox;
class QProgressBar;
class QPushButton;

namespace pxr {

// The configuration values a program opens a dialog with and takes back when it ends with OK.
struct DialogValues {
  int portIndex = -1;
  int speedIndex = -1;
  QString pxrIp{};
  QString subnetMask{};
  QString gateway{};
  QString hostIp{};
  QString configFile{};
  bool operator==(const DialogValues&) const = default;
};

// A text control and the value it exchanges: an edit (limit > 0: at most limit characters when
// read) or a read-only label.
struct TextControl {
  QLineEdit* edit = nullptr;
  QLabel* label = nullptr;
  QString* value = nullptr;
  int limit = 0;
};

// What differs between the models' dialogs where they otherwise work alike: one table per
// model (Pxr9DialogModel, Pxr7DialogModel).
struct ProbeDialogModel {
  const char* title = "";           // the caption of the dialog's message boxes
  const char* icon = "";            // the window icon's resource
  const char* noProbe = "";         // Connect's message when a probe of another model answered
  int firstComIndex = 0;            // the Port list index of COM1
  bool connectStaysEnabled = true;  // Connect can be pressed again once connected
  UserPrompt::Icon transferFailedIcon = UserPrompt::Icon::kWarning;
  bool latin1Texts = false;  // the values go to the probe one to one as Latin-1 (else UTF-8)
};

const ProbeDialogModel& Pxr9DialogModel();
const ProbeDialogModel& Pxr7DialogModel();

// What the dialog asks of a model's probe session (see DialogSessionOf).
class DialogSession {
 public:
  virtual ~DialogSession() = default;
  virtual bool Connected() const = 0;
  virtual int32_t ReadIdentity() = 0;
  virtual const ProbeIdentity& Identity() const = 0;
  virtual PortMap& Ports() = 0;
  virtual uint16_t NewestFirmware() const = 0;
  // Where the newest firmware file of that version is (its tooltip).
  virtual std::string FirmwareWhere(uint16_t version) const = 0;
  virtual void StartFirmwareAndClose() = 0;
};

// A model's session (frontend/session_base.h) as the dialog sees it.
template <class Session>
class DialogSessionOf final : public DialogSession {
 public:
  DialogSessionOf(Session& session, std::string firmwareBaseName)
      : session_(session), firmwareBaseName_(std::move(firmwareBaseName)) {}
  bool Connected() const override { return session_.Connected(); }
  int32_t ReadIdentity() override { return session_.ReadIdentity(); }
  const ProbeIdentity& Identity() const override { return session_.Identity(); }
  PortMap& Ports() override { return session_.Ports(); }
  uint16_t NewestFirmware() const override { return session_.NewestFirmware(); }
  std::string FirmwareWhere(uint16_t version) const override {
    return session_.Files().WhereText(firmwareBaseName_, version);
  }
  void StartFirmwareAndClose() override { session_.StartFirmwareAndClose(); }

 private:
  Session& session_;
  std::string firmwareBaseName_;
};

class ProbeDialog : public QDialog {
  Q_OBJECT

 protected:
  // The configuration values (first, for the members that refer into them).
  DialogValues values_;

 public:
  // prompt null: Qt message boxes and cursor.
  ProbeDialog(const ProbeDialogModel& model, UserPrompt* prompt, QWidget* parent);
  ~ProbeDialog() override;

  void SetValues(const DialogValues& values) { values_ = values; }
  const DialogValues& Values() const { return values_; }

  // Runs OnInitDialog, then the dialog modally.
  int DoModal();
  PortMap& GetPortMap() { return session_->Ports(); }

  // True while probe work runs.
  bool Busy() const { return busy_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  QPushButton* StopButton() const { return stopButton_; }
  // What the link checks before each request: set when the user chose to stop.
  const std::atomic<bool>& StopFlag() const { return stop_; }

  // Data exchange between the values and the controls (see ExchangeTexts); each dialog pairs
  // its own controls.
  virtual bool UpdateData(bool saveAndValidate) = 0;

  // Handlers. Current reads the identity again; Transmit stores the network values.
  virtual void OnInitDialog() = 0;
  void OnConnect();
  void OnCurrent();
  virtual void OnUpdate() = 0;
  virtual void OnErase() = 0;
  void OnTransmit();
  // OK and Cancel: the probe is asked to start its firmware and the link is closed; OK then
  // reads the controls and ends the dialog only when that passed, Cancel ends it.
  void OnOK();
  void OnCancel();

  // Controls.
  QLabel* m_statusLine = nullptr;
  QPushButton* m_connectButton = nullptr;
  QPushButton* m_currentButton = nullptr;
  QPushButton* m_updateButton = nullptr;
  QPushButton* m_eraseButton = nullptr;
  QPushButton* m_transmitButton = nullptr;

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
  uint16_t m_loaderVersion = 0;
  uint16_t m_loadedVersion = 0;
  uint16_t m_newestVersion = 0;
  QIcon m_icon;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  // The session the dialog works with, made by the dialog after this base: the link's stop flag
  // is set, and the session is asked for what the common handlers need.
  template <class Session>
  void AttachSession(Session& session, std::string firmwareBaseName) {
    session.GetLink().SetCancel(&stop_);
    session_ = std::make_unique<DialogSessionOf<Session>>(session, std::move(firmwareBaseName));
  }
  // After AttachSession and the template's setup: takes the controls every template has by
  // their names (portCombo, statusLine, connectButton, currentButton, updateButton,
  // eraseButton, transmitButton, okButton, cancelButton), puts the status line under the
  // procedures' control with the progress row below it, sets the window icon, connects the
  // buttons to the handlers, and loads the port map into the Port list.
  void AttachControls();
  StatusLine& Status() { return status_; }
  UserPrompt& Prompt() { return *prompt_; }
  const std::string& Title() const { return title_; }
  void SetStatus(const QString& text);
  // Shows each COM entry's device as its tooltip.
  void ShowPortDevices();
  // A message box with the dialog's title, an OK button and no icon.
  void Message(const char* text);
  // A Yes/No question with the dialog's title; true for Yes.
  bool Confirm(const char* question) { return prompt_->AskYesNo(question, title_); }

  // OnInitDialog's common part: an empty status line, the port tooltips, no versions read, the
  // newest firmware (its place as the tooltip of newestVersion), only Connect enabled.
  void ResetProbeState(QWidget* newestVersion);
  // Connect's work on the worker, made from the values when Connect has read the controls.
  virtual std::function<int32_t()> ConnectWork() = 0;
  // Takes what a good identity read (result 0) said into the members; sets the MAC text in any
  // case; then IdentityTaken.
  void TakeIdentity(int32_t result);
  // What the dialog shows after TakeIdentity.
  virtual void IdentityTaken(int32_t result) = 0;
  // Whether Update has something to load.
  virtual bool UpdateWanted() const = 0;
  // Stores the network values in the probe; runs on the worker.
  virtual int32_t Transmit(const NetworkSetup& network) = 0;

  // Data exchange over the table: save reads the controls into the values (false after the
  // framework's message when a text is longer than its limit; the edit gets the focus), else the
  // values are shown in the controls.
  bool ExchangeTexts(std::span<const TextControl> texts, bool save);

  // Runs work on a worker thread while the window stays responsive and its controls disabled.
  // stopLeaves names what a stop would leave incomplete ("the firmware"); empty: no stop.
  void RunProbeWork(const std::function<void()>& work, const QString& stopLeaves = {});

  void closeEvent(QCloseEvent* event) override;

 private:
  void StartFirmwareAndClose();
  void AskToStop();
  void ShowProgress(const QString& label, unsigned percent, uint64_t done, uint64_t total);

  ProbeDialogModel model_;
  std::unique_ptr<DialogSession> session_;
  QComboBox* portList_ = nullptr;
  std::string title_;
  std::unique_ptr<UserPrompt> ownPrompt_;
  UserPrompt* prompt_;
  LabelStatusLine status_;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  std::atomic<bool> stop_{false};
  QString stopLeaves_;
  bool busy_ = false;
  bool asking_ = false;
  QString progressLabel_;
  QElapsedTimer progressClock_;
  uint64_t progressStartDone_ = 0;
};

}  // namespace pxr
