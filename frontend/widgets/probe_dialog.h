// What the Update/Setup dialogs of both probe models do alike, written once: the prompt (the
// injected one or Qt's message boxes), the status line with a progress bar under it, the busy
// guard, probe work on a worker thread with a way to stop it, start-firmware-and-close on OK and
// Cancel, the configuration values the program opens the dialog with and takes back, and the
// table that pairs text controls with values. Each dialog keeps its own template and handlers.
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

class QComboBox;
class QProgressBar;
class QPushButton;

namespace pxr {

class PortMap;

// The configuration values a program opens a dialog with and takes back when it ends with OK.
struct DialogValues {
  int portIndex = -1;
  int speedIndex = -1;
  QString pxrIp;
  QString subnetMask;
  QString gateway;
  QString hostIp;
  QString configFile;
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

class ProbeDialog : public QDialog {
  Q_OBJECT

 public:
  // prompt null: Qt message boxes and cursor. title: the caption of the dialog's message boxes.
  ProbeDialog(UserPrompt* prompt, std::string title, QWidget* parent);
  ~ProbeDialog() override;

  void SetValues(const DialogValues& values) { values_ = values; }
  const DialogValues& Values() const { return values_; }

  // True while probe work runs.
  bool Busy() const { return busy_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  QPushButton* StopButton() const { return stopButton_; }
  // What the link checks before each request: set when the user chose to stop.
  const std::atomic<bool>& StopFlag() const { return stop_; }

  // Data exchange between the values and the controls (see ExchangeTexts); each dialog pairs
  // its own controls.
  virtual bool UpdateData(bool saveAndValidate) = 0;

  // OK and Cancel: the probe is asked to start its firmware and the link is closed; OK then
  // reads the controls and ends the dialog only when that passed, Cancel ends it.
  void OnOK();
  void OnCancel();

 public slots:
  void accept() override;
  void reject() override;

 protected:
  // Puts the status line under the procedures' control and the progress row below it.
  void AttachStatusLine(QLabel* statusLine);
  StatusLine& Status() { return status_; }
  UserPrompt& Prompt() { return *prompt_; }
  const std::string& Title() const { return title_; }
  void SetStatus(const QString& text);
  // Applies the stored port map overrides, then ShowPortDevices.
  void LoadPortMap(PortMap& map, QComboBox* portList, int firstComIndex);
  // Shows each COM entry's device as its tooltip (firstComIndex: the list index of COM1).
  void ShowPortDevices(const PortMap& map, QComboBox* portList, int firstComIndex);
  // A message box with the dialog's title, an OK button and no icon.
  void Message(const char* text);

  // Data exchange over the table: save reads the controls into the values (false after the
  // framework's message when a text is longer than its limit; the edit gets the focus), else the
  // values are shown in the controls.
  bool ExchangeTexts(std::span<const TextControl> texts, bool save);

  // Runs work on a worker thread while the window stays responsive and its controls disabled.
  // stopLeaves names what a stop would leave incomplete ("the firmware"); empty: no stop.
  void RunProbeWork(const std::function<void()>& work, const QString& stopLeaves = {});
  // The session's firmware start and close, run on the worker by OK and Cancel.
  virtual void StartSessionFirmwareAndClose() = 0;

  void closeEvent(QCloseEvent* event) override;

  DialogValues values_;

 private:
  void StartFirmwareAndClose();
  void AskToStop();
  void ShowProgress(const QString& label, unsigned percent, uint64_t done, uint64_t total);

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
