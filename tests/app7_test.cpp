// pxr7setup: the main window, start-up and the setup document, and the PXR7 Update/Setup dialog
// driven like a user would, against pxrsim as a PXR7 on a pseudo-terminal mapped to COM3.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <csignal>

#include "app7/mainframe.h"
#include "app7/pxrhsapp.h"
#include "app7/pxrhsdlg.h"
#include "frontend/setup_document.h"
#include "sim/firmware_writer.h"
#include "sim/sim_process.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/temp_dir.h"

namespace {

using pxr::test::Button;
using pxr::test::Control;
using pxr::test::ScriptedPrompt;
using pxr::test::Text;

}  // namespace

// Each private slot is one Qt test; init runs before each and resets the scripted prompt and
// deletes the profile, so no test sees another's answers or settings.
class Pxr7Test : public QObject {
  Q_OBJECT

 private:
  // work_ holds profiles and documents; firmware_ holds the sample firmware and JEDEC files
  // written once in initTestCase.
  pxr::test::TempDir work_;
  pxr::test::TempDir firmware_;
  // Assigning a new simulator destroys the old one, whose destructor stops its process.
  std::unique_ptr<pxr::sim::SimProcess> sim_;
  ScriptedPrompt prompt_;

  // The profile lives in work_, so each run has its own settings file.
  QString Profile() const { return QString::fromStdString(work_.File("pxr7setup.ini")); }
  void WriteProfile(const QString& text) {
    QFile file(Profile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
  }
  QString ProfileText() const {
    QFile file(Profile());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  }

  // What every main frame gets here: the scripted prompt, the shared firmware folder and this
  // test's profile.
  FrameEnvironment Env() {
    FrameEnvironment env;
    env.prompt = &prompt_;
    env.dialog.firmwareDirectory = firmware_.Path();
    env.profilePath = Profile();
    return env;
  }

  // Encodes d, writes it under work_ and returns the full path.
  QString SaveDocument(const std::string& name, const pxr::SetupDocument& d) {
    const auto bytes = pxr::EncodeSetupDocument(d);
    return QString::fromStdString(work_.Write(name, std::string(bytes.begin(), bytes.end())));
  }

  // A dialog on a fresh simulated PXR7 whose pty is COM3.
  std::unique_ptr<CPxrhsDlg> OpenDialog(std::vector<std::string> simArgs = {}) {
    // The model and pty options are put in front, so callers pass only extra options; false adds
    // --no-udp, so the dialog can reach the probe only through the pty.
    simArgs.insert(simArgs.begin(), {"--model", "pxr7", "--pty"});
    sim_ = std::make_unique<pxr::sim::SimProcess>(simArgs, false);
    Pxr7DialogEnvironment env;
    env.prompt = &prompt_;
    env.firmwareDirectory = firmware_.Path();
    auto dlg = std::make_unique<CPxrhsDlg>(env);
    // COM3 is item 2 of the port list (COM1 is item 0) and speed item 4 is 115200, matching the
    // override of port 3.
    dlg->GetPortMap().Override(3, sim_->PtyPath());
    dlg->m_portIndex = 2;
    dlg->m_speedIndex = 4;
    dlg->m_pxrIp = QStringLiteral("10.0.0.7");
    dlg->m_subnetMask = QStringLiteral("255.255.255.0");
    dlg->m_gateway = QStringLiteral("10.0.0.1");
    dlg->m_hostIp = QStringLiteral("10.0.0.2");
    dlg->OnInitDialog();
    dlg->show();
    return dlg;
  }

  void Connect(CPxrhsDlg& dlg) {
    // Any other status line means the connect failed, and this compare fails the calling test.
    QTest::mouseClick(dlg.m_connectButton, Qt::LeftButton);
    QCOMPARE(dlg.m_statusLine->text(), QStringLiteral("Connecting to PXR Loader passed!"));
  }

 private slots:
  // Firmware 107 for family 0x13 at the first firmware sector, and JEDEC 105; dialogs show them as
  // 1.07 and 1.05.
  void initTestCase() {
    std::string error;
    pxr::sim::SampleFirmware spec;
    spec.family = 0x13;
    spec.version = 107;
    spec.flashAddress = 0x01040000;
    pxr::sim::WriteSampleFirmware(firmware_.Path(), "PX7COPGD", spec, error);
    pxr::sim::WriteSampleJedec(firmware_.Path(), "COPJED70", 105, error);
  }

  void init() {
    prompt_ = ScriptedPrompt();
    QFile::remove(Profile());
  }

  // A dialog built without an environment; each edit or list must be found through its caption
  // label.
  void everyEditAndListHasItsCaptionAsBuddy() {
    CPxrhsDlg dlg;
    for (const char* caption : {"Port", "Speed", "PXR IP Address", "Subnet Mask", "Default Gateway",
                                "Config - Host IP Address", "Configuration file "}) {
      QVERIFY2(Control(&dlg, caption) != nullptr, caption);
    }
    // COM1 to COM19, so item 18 is the last.
    QCOMPARE(Control<QComboBox>(&dlg, "Port")->count(), 19);
    QCOMPARE(Control<QComboBox>(&dlg, "Port")->itemText(18), QStringLiteral("COM19"));
    QCOMPARE(Control<QComboBox>(&dlg, "Speed")->itemText(4), QStringLiteral("115200"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("PXR7 Update/Setup"));
  }

  // Each case sets the command line or File1 of the recent list and checks whether InitInstance
  // starts and which title or message follows. A missing recent file falls back to an untitled
  // document; a missing command-line file or a truncated recent file stops the start with a
  // message.
  void startUpTable() {
    pxr::SetupDocument d;
    d.pxrIp = "10.1.1.1";
    const QString good = SaveDocument("good.gdb", d);
    const QString cut =
        QString::fromStdString(work_.Write("cut.gdb", std::string("\x03\x00\x01", 3)));
    const QString readOnly = SaveDocument("ro.gdb", d);
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    // When the process may write the read-only file anyway (as root), the read-only case below is
    // skipped.
    const bool rootIgnoresPermissions = QFileInfo(readOnly).isWritable();
    struct Case {
      const char* name;
      QString commandLine, recent;
      bool started;
      QString title, message;
    } cases[] = {
        {"the command line", good, QString(), true, "good.gdb - Zelvar", ""},
        {"the most recent file", QString(), good, true, "good.gdb - Zelvar", ""},
        {"a missing recent file", QString(), work_.File("gone.gdb").c_str(), true,
         "Untitled - Zelvar", ""},
        {"a truncated recent file", QString(), cut, false, "", "Unexpected file format."},
        {"a command-line file that is missing", work_.File("gone.gdb").c_str(), QString(), false,
         "", "Failed to open document."},
    };
    // Prompt and profile are reset per case, so one case's answers and list don't reach the next.
    for (const auto& c : cases) {
      prompt_ = ScriptedPrompt();
      QFile::remove(Profile());
      if (!c.recent.isEmpty()) WriteProfile("[Recent File List]\nFile1=" + c.recent + "\n");
      CPxrhsApp app(Env());
      // A start that fails leaves no main frame, only the message of the last prompt.
      QCOMPARE(app.InitInstance(c.commandLine), c.started);
      if (c.started) {
        QCOMPARE(app.MainFrame()->windowTitle(), c.title);
      } else {
        QVERIFY(app.MainFrame() == nullptr);
        QCOMPARE(prompt_.Last(), c.message);
      }
    }
    // "File1" only: a file named under "File2" alone is not opened.
    WriteProfile("[Recent File List]\nFile2=" + good + "\n");
    {
      // Only File1 is opened at start-up, so the application starts untitled.
      CPxrhsApp app(Env());
      QVERIFY(app.InitInstance(QString()));
      QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("Untitled - Zelvar"));
    }
    // A recent file that cannot be written is not opened at start-up; the application starts
    // untitled.
    if (!rootIgnoresPermissions) {
      WriteProfile("[Recent File List]\nFile1=" + readOnly + "\n");
      CPxrhsApp app(Env());
      QVERIFY(app.InitInstance(QString()));
      QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("Untitled - Zelvar"));
    }
  }

  // A stored rectangle is applied only when it lies on the primary screen and left is not 65535.
  // Right and bottom are stored exclusive, hence the -1 on the expected corner: right 410 gives
  // geometry right 409. desk.right() + 2 lies one past the last position that still fits.
  void windowPositionRules() {
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    struct Case {
      const char* name;
      int left, top, right, bottom;
      bool applied;
    } cases[] = {
        {"inside", desk.left() + 10, desk.top() + 10, desk.left() + 410, desk.top() + 310, true},
        {"one pixel outside", desk.left() + 10, desk.top() + 10, desk.right() + 2, desk.top() + 310,
         false},
        {"65535 is no position", 65535, 10, 400, 300, false},
    };
    for (const auto& c : cases) {
      WriteProfile(QStringLiteral("[WindowPos]\nleftPos=%1\ntopPos=%2\nrightPos=%3\nbottomPos=%4\n")
                       .arg(c.left)
                       .arg(c.top)
                       .arg(c.right)
                       .arg(c.bottom));
      CPxrhsDoc doc;
      CMainFrame frame(doc, Env());
      const QRect before = frame.geometry();
      frame.RestoreWindowPosition();
      if (c.applied) {
        QCOMPARE(frame.geometry(), QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1)));
      } else {
        QCOMPARE(frame.geometry(), before);
      }
    }
    // Written on close in the normal state only.
    QFile::remove(Profile());
    {
      CPxrhsDoc doc;
      CMainFrame frame(doc, Env());
      frame.show();
      frame.showMaximized();
      frame.close();
    }
    QVERIFY(!QFile::exists(Profile()));
    {
      CPxrhsDoc doc;
      CMainFrame frame(doc, Env());
      frame.setGeometry(desk.left() + 20, desk.top() + 30, 300, 200);
      frame.show();
      frame.close();
    }
    // A 300x200 frame at (20,30) stores right 320 and bottom 230, the exclusive corner.
    QCOMPARE(ProfileText(), QStringLiteral("[WindowPos]\nleftPos=%1\ntopPos=%2\nrightPos=%3\n"
                                           "bottomPos=%4\n")
                                .arg(desk.left() + 20)
                                .arg(desk.top() + 30)
                                .arg(desk.left() + 320)
                                .arg(desk.top() + 230));
  }

  // The blank and the %20 in the folder name must be stored as they are, not escaped or decoded.
  void theProfileKeepsItsSectionsAndKeysExactly() {
    // Documents in a folder whose name has a blank and a percent sign, as a user may have.
    pxr::SetupDocument d;
    const std::string folder = work_.File("my %20docs");
    QDir().mkpath(QString::fromStdString(folder));
    const QString a = SaveDocument("my %20docs/a.gdb", d);
    const QString b = SaveDocument("my %20docs/b.gdb", d);
    // Lines of other programs' making stay as they are.
    WriteProfile("; kept\n[Other]\nx=1\n");
    {
      CPxrhsDoc doc;
      CMainFrame frame(doc, Env());
      QCOMPARE(frame.OpenDocumentFile(a), pxr::DocumentResult::kOk);
      QCOMPARE(frame.OpenDocumentFile(b), pxr::DocumentResult::kOk);
      frame.setGeometry(40, 50, 300, 200);
      frame.show();
      frame.close();
    }
    // Other sections and the comment line stay first, each added section follows a blank line, and
    // b, opened last, is File1; 40,50,300,200 stores right 340 and bottom 250.
    QCOMPARE(ProfileText(), QStringLiteral("; kept\n[Other]\nx=1\n\n[Recent File List]\nFile1=%1\n"
                                           "File2=%2\n\n[WindowPos]\nleftPos=40\ntopPos=50\n"
                                           "rightPos=340\nbottomPos=250\n")
                                .arg(b, a));
    // Read back: the list and the position as written.
    CPxrhsDoc doc;
    CMainFrame frame(doc, Env());
    // The list reads back most recent first.
    QCOMPARE(frame.RecentFiles(), (QStringList{b, a}));
    QCOMPARE(frame.MostRecentFile(), b);
    frame.RestoreWindowPosition();
    QCOMPARE(frame.geometry(), QRect(40, 50, 300, 200));
  }

  // Indexes stored off the lists reach the dialog as no selection. OK then stores -1 for both and
  // counts as a change; Cancel keeps 7 and 40 and leaves the document unmodified.
  void setupMarksTheDocumentModifiedOnlyOnAChange() {
    pxr::SetupDocument d;
    d.speedIndex = 7;  // off the list: the dialog shows no selection
    d.portIndex = 40;
    const QString path = SaveDocument("idx.gdb", d);
    struct Case {
      const char* name;
      std::function<void(CPxrhsDlg&)> edit;
      bool modified;
      int speedIndex, portIndex;
    } cases[] = {
        {"OK with no change, lists chosen as stored",
         [](CPxrhsDlg& dlg) { Control<QComboBox>(&dlg, "Port")->setCurrentIndex(-1); }, true, -1,
         -1},
        {"Cancel", nullptr, false, 7, 40},
    };
    for (const auto& c : cases) {
      FrameEnvironment env = Env();
      // runDialog takes the place of the modal run: the lambda drives the dialog and returns its
      // result to OnSetup.
      env.runDialog = [&](CPxrhsDlg& dlg) {
        dlg.OnInitDialog();
        dlg.show();
        if (!c.edit) {
          QTest::mouseClick(Button(&dlg, "Cancel"), Qt::LeftButton);
        } else {
          c.edit(dlg);
          QTest::mouseClick(Button(&dlg, "Ok"), Qt::LeftButton);
        }
        return dlg.result();
      };
      CPxrhsDoc doc;
      CMainFrame frame(doc, env);
      QCOMPARE(frame.OpenDocumentFile(path), pxr::DocumentResult::kOk);
      frame.OnSetup();
      QCOMPARE(doc.IsModified(), c.modified);
      QCOMPARE(doc.Data().speedIndex, c.speedIndex);
      QCOMPARE(doc.Data().portIndex, c.portIndex);
    }
    // OK with the same values: not modified; a changed gateway: modified.
    for (bool change : {false, true}) {
      FrameEnvironment env = Env();
      env.runDialog = [&](CPxrhsDlg& dlg) {
        dlg.OnInitDialog();
        if (change) Control<QLineEdit>(&dlg, "Default Gateway")->setText("10.9.9.9");
        QTest::mouseClick(Button(&dlg, "Ok"), Qt::LeftButton);
        return dlg.result();
      };
      CPxrhsDoc doc;
      doc.Data().pxrIp = "10.0.0.5";
      doc.Data().speedIndex = 1;
      doc.Data().portIndex = 1;
      CMainFrame frame(doc, env);
      frame.OnSetup();
      QCOMPARE(doc.IsModified(), change);
    }
  }

  // A Cancel answer to the save question keeps the modified document; No discards the changes for
  // the new one.
  void theSavePromptAndAtomicSaving() {
    CPxrhsDoc doc;
    CMainFrame frame(doc, Env());
    doc.SetModifiedFlag();
    prompt_.threeWay = pxr::UserPrompt::Answer::kCancel;
    frame.OnFileNew();
    QCOMPARE(prompt_.questions.back(), QStringLiteral("Save changes to Untitled?"));
    QVERIFY(doc.IsModified());  // cancelled: kept
    prompt_.threeWay = pxr::UserPrompt::Answer::kNo;
    frame.OnFileNew();
    QVERIFY(!doc.IsModified());

    // Save As writes the file and lists it as the most recent one.
    FrameEnvironment env = Env();
    const QString target = QString::fromStdString(work_.File("saved.gdb"));
    env.chooseFile = [&](bool, const QString&) { return target; };
    CPxrhsDoc doc2;
    CMainFrame frame2(doc2, env);
    doc2.Data().pxrIp = "10.2.3.4";
    doc2.SetModifiedFlag();
    // The save target comes from chooseFile, so no file dialog opens.
    QVERIFY(frame2.OnFileSaveAs());
    QVERIFY(!doc2.IsModified());
    QCOMPARE(frame2.RecentFiles().value(0), target);
    QCOMPARE(frame2.windowTitle(), QStringLiteral("saved.gdb - Zelvar"));
    pxr::SetupDocument back;
    QCOMPARE(pxr::LoadSetupDocument(target.toStdString(), back), pxr::DocumentResult::kOk);
    QCOMPARE(back.pxrIp, std::string("10.2.3.4"));
    // A save that cannot be written leaves the old file as it was.
    QFile::setPermissions(QString::fromStdString(work_.Path()), QFile::ReadOwner | QFile::ExeOwner);
    doc2.Data().pxrIp = "10.9.9.9";
    const bool saved = doc2.OnSaveDocument(target);
    QFile::setPermissions(QString::fromStdString(work_.Path()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!saved) {
      QCOMPARE(pxr::LoadSetupDocument(target.toStdString(), back), pxr::DocumentResult::kOk);
      QCOMPARE(back.pxrIp, std::string("10.2.3.4"));
    }
    // A disk that takes no more (a file-size limit here): the save fails with the framework's
    // message, the document stays modified and the old file stays whole.
    const QByteArray before = ReadAll(target);
    // SIGXFSZ is ignored so a write past the 16-byte file-size limit fails instead of ending the
    // test; the old limit is restored right after the save.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit old = limit;
    limit.rlim_cur = 16;
    doc2.Data().pxrIp = "10.7.7.7";
    doc2.SetModifiedFlag();
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool savedWhenFull = frame2.OnFileSave();
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!savedWhenFull);
    QCOMPARE(prompt_.Last(), QStringLiteral("Failed to save document."));
    QVERIFY(doc2.IsModified());
    QCOMPARE(ReadAll(target), before);
    // before must hold data, or the whole-file compare would prove nothing.
    QVERIFY(!before.isEmpty());
    // Opening a file that cannot be read keeps the document shown.
    frame2.OpenDocumentFile(QString::fromStdString(work_.File("none.gdb")));
    QCOMPARE(prompt_.Last(), QStringLiteral("Failed to open document."));
    QCOMPARE(frame2.windowTitle(), QStringLiteral("saved.gdb - Zelvar"));
  }

  // The stored name holds the byte 0xE9, which the dialog shows as é and which is saved back as
  // the same single byte, not as UTF-8.
  void eightBitTextsStayBytes() {
    pxr::SetupDocument d;
    d.configFile = "caf\xe9.cfg";
    d.hostIp = "";
    const QString path = SaveDocument("latin.gdb", d);
    const QByteArray bytes = ReadAll(path);
    QString shown;
    FrameEnvironment env = Env();
    env.runDialog = [&](CPxrhsDlg& dlg) {
      dlg.OnInitDialog();
      shown = Control<QLineEdit>(&dlg, "Configuration file ")->text();
      QTest::mouseClick(Button(&dlg, "Ok"), Qt::LeftButton);
      return dlg.result();
    };
    CPxrhsDoc doc;
    CMainFrame frame(doc, env);
    QCOMPARE(frame.OpenDocumentFile(path), pxr::DocumentResult::kOk);
    frame.OnSetup();
    QCOMPARE(shown, QString::fromUtf8("caf\u00e9.cfg"));
    QVERIFY(!doc.IsModified());  // OK without a change
    QCOMPARE(doc.Data().configFile, std::string("caf\xe9.cfg"));
    QVERIFY(frame.OnFileSave());
    QCOMPARE(ReadAll(path), bytes);  // saved back byte for byte
  }

  // The probe's firmware sectors are empty, so the loaded firmware shows unknown and differs from
  // 1.07, which enables Update; the logic given as 105 matches the JEDEC file.
  void connectCurrentAndTheVersions() {
    auto dlg = OpenDialog({"--logic-version", "105"});
    QCOMPARE(dlg->m_newestVersionLabel->text(), QStringLiteral("1.07"));
    QCOMPARE(dlg->m_newestLogicLabel->text(), QStringLiteral("1.05"));
    QVERIFY(!dlg->m_updateButton->isEnabled());
    Connect(*dlg);
    QCOMPARE(dlg->findChild<QLabel*>("serialNumberLabel")->text(), QStringLiteral("12345678"));
    QCOMPARE(dlg->findChild<QLabel*>("macAddressLabel")->text(), QStringLiteral("029A4E123456"));
    QCOMPARE(dlg->m_loaderVersionLabel->text(), QStringLiteral("1.06"));
    QCOMPARE(dlg->m_loadedVersionLabel->text(), QStringLiteral("unknown"));
    QCOMPARE(dlg->m_loadedLogicLabel->text(), QStringLiteral("1.05"));
    QVERIFY(!dlg->m_connectButton->isEnabled());
    QVERIFY(dlg->m_currentButton->isEnabled() && dlg->m_eraseButton->isEnabled() &&
            dlg->m_transmitButton->isEnabled());
    QVERIFY(dlg->m_updateButton->isEnabled());  // the firmware differs
    QTest::mouseClick(dlg->m_currentButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Reading current versions passed!"));
    // Wait states were entered one at a time, never nested, and all ended.
    QCOMPARE(prompt_.maxWaitDepth, 1);
    QCOMPARE(prompt_.waitDepth, 0);
  }

  void connectFailures() {
    {
      // A loader version of 0 is taken as no PXR7: the dialog says so, closes the link and allows
      // another connect.
      auto dlg = OpenDialog({"--loader-version", "0"});
      QTest::mouseClick(dlg->m_connectButton, Qt::LeftButton);
      QCOMPARE(prompt_.Last(), QStringLiteral("There is no PXR7 connected!"));
      QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Connecting to PXR loader failed!"));
      QVERIFY(dlg->m_connectButton->isEnabled());
      QVERIFY(!dlg->Session().GetLink().IsOpen());
    }
    {
      auto dlg = OpenDialog();
      // A port path that does not exist gives the cannot-connect message and leaves the other
      // buttons disabled.
      dlg->GetPortMap().Override(3, "/dev/pxr-no-such-port");
      QTest::mouseClick(dlg->m_connectButton, Qt::LeftButton);
      QCOMPARE(prompt_.Last(), QStringLiteral("Cannot connect to PXR loader!"));
      QVERIFY(!dlg->m_currentButton->isEnabled());
    }
  }

  // Each case writes the JEDEC file and either a valid firmware image or a file that cannot be
  // parsed, starts a fresh probe on COM3 and presses Update once.
  void updateTable() {
    // Versions the probe starts with, what Update must do, and the outcome.
    struct Case {
      const char* name;
      std::vector<std::string> sim;
      bool badFirmware;
      QString status;
    } cases[] = {
        {"firmware only", {"--logic-version", "105"}, false, "Updating firmware and logic passed!"},
        {"firmware and logic", {}, false, "Updating firmware and logic passed!"},
        {"a firmware failure skips the logic", {}, true, "Updating firmware and logic failed!"},
    };
    for (const auto& c : cases) {
      prompt_ = ScriptedPrompt();
      pxr::test::TempDir dir;
      std::string error;
      pxr::sim::WriteSampleJedec(dir.Path(), "COPJED70", 105, error);
      if (c.badFirmware) {
        dir.Write("PX7COPGD.107", "S3FF garbage\n");
      } else {
        pxr::sim::SampleFirmware spec;
        spec.family = 0x13;
        spec.version = 107;
        spec.flashAddress = 0x01040000;
        pxr::sim::WriteSampleFirmware(dir.Path(), "PX7COPGD", spec, error);
      }
      std::vector<std::string> args = c.sim;
      args.insert(args.begin(), {"--model", "pxr7", "--pty"});
      sim_ = std::make_unique<pxr::sim::SimProcess>(args, false);
      Pxr7DialogEnvironment env;
      env.prompt = &prompt_;
      env.firmwareDirectory = dir.Path();
      CPxrhsDlg dlg(env);
      dlg.GetPortMap().Override(3, sim_->PtyPath());
      dlg.m_portIndex = 2;
      dlg.m_speedIndex = 4;
      dlg.m_pxrIp = QStringLiteral("10.0.0.7");
      dlg.OnInitDialog();
      dlg.show();
      Connect(dlg);
      QTest::mouseClick(dlg.m_updateButton, Qt::LeftButton);
      QCOMPARE(dlg.m_statusLine->text(), c.status);
      if (c.badFirmware) {
        QCOMPARE(prompt_.Last(), QStringLiteral("Firmware update failed!"));
        QCOMPARE(dlg.m_loadedVersionLabel->text(), QStringLiteral("unknown"));
        QCOMPARE(dlg.m_loadedLogicLabel->text(), QStringLiteral("unknown"));
      } else {
        // No message on success, and both labels show the loaded versions, which match the files
        // and so disable Update.
        QVERIFY(prompt_.messages.isEmpty());
        QCOMPARE(dlg.m_loadedVersionLabel->text(), QStringLiteral("1.07"));
        QCOMPARE(dlg.m_loadedLogicLabel->text(), QStringLiteral("1.05"));
        QVERIFY(!dlg.m_updateButton->isEnabled());
      }
      QCOMPARE(prompt_.waitDepth, 0);
      dlg.reject();
    }
  }

  // The six characters starting at "*C" become "*C0000", so the JEDEC checksum no longer matches.
  // The flash file is checked after the simulator stops: still 1 MiB of zeros.
  void aBadJedecFileStopsTheUpdateBeforeAnyErase() {
    pxr::test::TempDir dir;
    std::string error;
    pxr::sim::SampleFirmware spec;
    spec.family = 0x13;
    spec.version = 107;
    spec.flashAddress = 0x01040000;
    pxr::sim::WriteSampleFirmware(dir.Path(), "PX7COPGD", spec, error);
    std::string jedec = pxr::sim::SampleJedecText(105);
    jedec.replace(jedec.find("*C"), 6, "*C0000");  // a checksum that does not match
    dir.Write("COPJED70.105", jedec);
    // A probe whose firmware sectors hold something: none of it may be erased.
    const std::string flash = dir.Write("flash.bin", std::string(0x100000, '\0'));
    sim_ = std::make_unique<pxr::sim::SimProcess>(
        std::vector<std::string>{"--model", "pxr7", "--pty", "--flash", flash}, false);
    Pxr7DialogEnvironment env;
    env.prompt = &prompt_;
    env.firmwareDirectory = dir.Path();
    CPxrhsDlg dlg(env);
    dlg.GetPortMap().Override(3, sim_->PtyPath());
    dlg.m_portIndex = 2;
    dlg.m_speedIndex = 4;
    dlg.m_pxrIp = QStringLiteral("10.0.0.7");
    dlg.OnInitDialog();
    dlg.show();
    Connect(dlg);
    QTest::mouseClick(dlg.m_updateButton, Qt::LeftButton);
    QCOMPARE(dlg.m_statusLine->text(), QStringLiteral("Updating firmware and logic failed!"));
    QCOMPARE(prompt_.messages.size(), 1);
    QCOMPARE(prompt_.Last(), QStringLiteral("Illegal JEDEC file format!"));
    QCOMPARE(prompt_.waitDepth, 0);
    dlg.reject();
    // Stopping the simulator first means nothing writes the file while it is read.
    sim_.reset();
    QFile file(QString::fromStdString(flash));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 0x100000);
    QCOMPARE(bytes.count('\0'), 0x100000);  // nothing erased or programmed
  }

  // The first probe loads both and keeps its flash in the file. The second starts from that file
  // with logic 104, so the firmware reads 1.07 and only the logic differs.
  void logicOnly() {
    const std::string flash = work_.File("pxr7-flash.bin");
    {
      auto dlg = OpenDialog({"--flash", flash});
      Connect(*dlg);
      QTest::mouseClick(dlg->m_updateButton, Qt::LeftButton);
      QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Updating firmware and logic passed!"));
      dlg->reject();
      sim_->Stop();  // saves the flash
    }
    // The same probe with an older logic design: only the logic is loaded.
    auto dlg = OpenDialog({"--flash", flash, "--logic-version", "104"});
    Connect(*dlg);
    QCOMPARE(dlg->m_loadedVersionLabel->text(), QStringLiteral("1.07"));
    QCOMPARE(dlg->m_loadedLogicLabel->text(), QStringLiteral("1.04"));
    QVERIFY(dlg->m_updateButton->isEnabled());
    QTest::mouseClick(dlg->m_updateButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Updating firmware and logic passed!"));
    QCOMPARE(dlg->m_loadedLogicLabel->text(), QStringLiteral("1.05"));
    QVERIFY(prompt_.messages.isEmpty());
  }

  // After Erase both labels show the erased text while Update stays enabled.
  void eraseThenUpdate() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    QTest::mouseClick(dlg->m_updateButton, Qt::LeftButton);  // both
    QTest::mouseClick(dlg->m_eraseButton, Qt::LeftButton);   // answered Yes
    QCOMPARE(prompt_.questions.back(), QStringLiteral("Erase Flash and EPLD?"));
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Erasing Flash and EPLD passed!"));
    QCOMPARE(dlg->m_loadedVersionLabel->text(), QStringLiteral("unkown"));
    QCOMPARE(dlg->m_loadedLogicLabel->text(), QStringLiteral("unkown"));
    QVERIFY(dlg->m_updateButton->isEnabled());
    // Update after the erase compares with the versions read before it: nothing differs, so
    // nothing is loaded, and the identity read afterwards shows the erased probe.
    QTest::mouseClick(dlg->m_updateButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Updating firmware and logic passed!"));
    QCOMPARE(dlg->m_loadedVersionLabel->text(), QStringLiteral("unknown"));
    // Current then enables Update, and it loads both again.
    QTest::mouseClick(dlg->m_currentButton, Qt::LeftButton);
    QVERIFY(dlg->m_updateButton->isEnabled());
    // With answer false the erase question is declined and the last status line stays as it was.
    prompt_.answer = false;
    QTest::mouseClick(dlg->m_eraseButton, Qt::LeftButton);  // answered No: nothing happens
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Reading current versions passed!"));
  }

  // The wear option names an address in the setup block at 0x01008000; with it the setup write
  // fails, shown with an Error caption and an exclamation icon.
  void transmitPassesAndFails() {
    for (bool worn : {false, true}) {
      prompt_ = ScriptedPrompt();
      auto dlg = worn ? OpenDialog({"--wear", "0x01008006=1"}) : OpenDialog();
      Connect(*dlg);
      QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
      if (!worn) {
        QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data passed"));
        QVERIFY(prompt_.messages.isEmpty());
      } else {
        QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data failed!"));
        QCOMPARE(prompt_.Last(), QStringLiteral("Transfer failed!"));
        QCOMPARE(prompt_.messages.back().caption, QStringLiteral("Error"));
        QVERIFY(prompt_.messages.back().icon == pxr::UserPrompt::Icon::kExclamation);
      }
    }
  }

  void transmitSendsTheFileNameAsBytes() {
    // The flash starts as all 0xFF; file offset 0x8000 is probe address 0x01008000.
    const std::string flash = work_.Write("pxr7-setup-flash.bin", std::string(0x100000, '\xff'));
    {
      auto dlg = OpenDialog({"--flash", flash});
      // Set before OnInitDialog, so the field is filled from it.
      dlg->m_configFile = QString::fromUtf8("caf\u00e9.cfg");
      dlg->OnInitDialog();
      Connect(*dlg);
      QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
      QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data passed"));
      dlg->reject();
      // Resetting stops the simulator before the flash file is read.
      sim_.reset();
    }
    QFile file(QString::fromStdString(flash));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The setup block at 0x01008000: the file name at offset 24, one byte a character.
    QCOMPARE(bytes.mid(0x8000 + 24, 9), QByteArray("caf\xe9.cfg\0", 9));
  }

  // OK starts the firmware before the address is checked: the link closes and the simulator logs
  // the request, but the invalid address keeps the dialog open until Cancel.
  void okWithAnInvalidAddressStaysOpenAfterTheFirmwareStart() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    Control<QLineEdit>(dlg.get(), "PXR IP Address")->setText("255.255.255.255");
    QTest::mouseClick(Button(dlg.get(), "Ok"), Qt::LeftButton);
    QCOMPARE(prompt_.Last(), QStringLiteral("Invalid IP address!"));
    QVERIFY(prompt_.messages.back().icon == pxr::UserPrompt::Icon::kExclamation);
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->Session().GetLink().IsOpen());
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Starting firmware please wait...."));
    QTest::mouseClick(Button(dlg.get(), "Cancel"), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    const std::string log = sim_->Stop();
    QVERIFY(log.find("start-firmware request received") != std::string::npos);
  }

  // UpdateData(true) reads the edits back and fails on a 16-character text with the length
  // message.
  void addressTextsAreLimitedTo15Characters() {
    CPxrhsDlg dlg(Pxr7DialogEnvironment{&prompt_, firmware_.Path()});
    dlg.m_pxrIp = QStringLiteral("10.0.0.1");
    dlg.OnInitDialog();
    Control<QLineEdit>(&dlg, "Config - Host IP Address")->setText("1234567890123456");
    QVERIFY(!dlg.UpdateData(true));
    QCOMPARE(prompt_.Last(), QStringLiteral("Please enter no more than 15 characters."));
  }
};

QTEST_MAIN(Pxr7Test)
#include "app7_test.moc"
