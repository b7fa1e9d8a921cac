// The PXR9 Update/Setup dialog and start-up, driven like a user would, against pxrsim.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "app9/aboutdlg.h"
#include "app9/pxrsetupapp.h"
#include "app9/pxrsetupdlg.h"
#include "frontend/profile.h"
#include "frontend/settings.h"
#include "setupdata/stored_configuration.h"
#include "sim/firmware_writer.h"
#include "sim/sim_process.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/temp_dir.h"

namespace {

using pxr::test::Button;
using pxr::test::Control;
using pxr::test::ScriptedPrompt;
using pxr::test::Text;

// Wraps the loader in a StoredConfiguration; Env hands this factory to the dialog only for
// profiles whose storedConfiguration flag is set, and leaves makeStore null for the rest.
std::unique_ptr<pxr::ConfigurationStore> StoredConfig(pxr::pxr9::Loader& loader) {
  return std::make_unique<pxr::StoredConfiguration>(loader);
}

}  // namespace

// Qt Test runs each private slot as a test case in declaration order, with initTestCase once
// before all of them and init before each one. The members are shared across cases: config_ holds
// the redirected settings, firmware_ holds the sample firmware, sim_ holds the simulator behind
// the latest OpenDialog, and prompt_ records every message and question the dialog raises.
class DialogTest : public QObject {
  Q_OBJECT

 private:
  // Becomes XDG_CONFIG_HOME in initTestCase, so every QSettings read and write by the code under
  // test lands in this temporary directory.
  pxr::test::TempDir config_;
  // Filled once in initTestCase and passed as the firmware directory by every Env call, unless a
  // test replaces it.
  pxr::test::TempDir firmware_;
  // Each OpenDialog call assigns a new simulator here, which destroys the previous unique_ptr, so
  // the fixture keeps only the latest dialog's simulator.
  std::unique_ptr<pxr::sim::SimProcess> sim_;
  // Stands in for user-facing boxes. Tests set answer for yes/no questions and read messages,
  // questions and the wait depths back. init resets it so that nothing carries over between cases.
  ScriptedPrompt prompt_;

  // The default profile is kMpc85xxProfile. fallbackAddress is a freshly handed-out loopback
  // address with no simulator started on it, unless a test overrides it as
  // connectTurnsToTheFallbackAddressAfterSixAttempts does.
  DialogEnvironment Env(const pxr::BuildProfile& profile = pxr::kMpc85xxProfile) {
    DialogEnvironment env;
    env.profile = &profile;
    // A null makeStore means the dialog gets no configuration store for profiles without
    // storedConfiguration.
    env.makeStore = profile.storedConfiguration ? &StoredConfig : nullptr;
    env.prompt = &prompt_;
    env.firmwareDirectory = firmware_.Path();
    env.fallbackAddress = QString::fromStdString(pxr::sim::NextLoopbackAddress());
    return env;
  }

  // A dialog as start-up builds it, with a fresh simulator's address.
  std::unique_ptr<CPxrsetupDlg> OpenDialog(const std::vector<std::string>& simArgs = {}) {
    // The simulator is started before the dialog so that its address can go into m_pxrIp. simArgs
    // are passed straight through, for example "--identity-length" "15".
    sim_ = std::make_unique<pxr::sim::SimProcess>(simArgs);
    auto dlg = std::make_unique<CPxrsetupDlg>(Env());
    // The fields are set before OnInitDialog so that it loads them into the controls. Port index 0
    // is NETWORK and speed index 4 is 115200 in the lists checked by
    // everyEditAndListHasItsCaptionAsBuddy.
    dlg->m_portIndex = 0;
    dlg->m_speedIndex = 4;
    dlg->m_pxrIp = QString::fromStdString(sim_->Address());
    dlg->m_subnetMask = QStringLiteral("255.255.255.0");
    dlg->m_gateway = QStringLiteral("10.0.0.1");
    dlg->m_hostIp = QStringLiteral("10.0.0.2");
    // Must come after the member assignments above, which it copies into the widgets.
    dlg->OnInitDialog();
    dlg->show();
    return dlg;
  }

  // Clicks Connect and requires the success status. A failing QCOMPARE here returns only from this
  // helper, though Qt Test still marks the case failed.
  void Connect(CPxrsetupDlg& dlg) {
    QTest::mouseClick(Button(&dlg, QStringLiteral("&Connect")), Qt::LeftButton);
    QCOMPARE(dlg.m_statusLine->text(), QStringLiteral("Connecting to PXR Loader passed!"));
  }

 private slots:
  void initTestCase() {
    // Runs once before any case, so every QSettings object created afterwards resolves its
    // native-format file under config_.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.Path()));
    std::string error;
    // Writes a sample firmware set for "PX9PQ3GD" into firmware_. OpenDialog-based update tests
    // read it through Env's firmwareDirectory.
    pxr::sim::WriteSampleFirmware(firmware_.Path(), "PX9PQ3GD", {}, error);
  }

  void init() {
    // Deleting the Quellin/Zelvar settings file makes each case start as a first run. This path is
    // where QSettings(NativeFormat, UserScope, "Quellin", "Zelvar") stores its data under the
    // redirected config directory.
    prompt_ = ScriptedPrompt();
    QFile::remove(QString::fromStdString(config_.Path()) + "/Quellin/Zelvar.conf");
  }

  // Control finds a widget through its caption label. Collecting every widget found this way and
  // then checking all line edits and combos against that set fails on any field that has no
  // caption buddy.
  void everyEditAndListHasItsCaptionAsBuddy() {
    CPxrsetupDlg dlg(Env());
    const QStringList captions = {"Port",
                                  "Speed",
                                  "SN:",
                                  "MAC:",
                                  "Version:",
                                  "Loaded Version:",
                                  "Newest Version:",
                                  "PXR IP Address",
                                  "Subnet Mask",
                                  "Default Gateway",
                                  "Config - Host IP Address",
                                  "Configuration file "};
    QSet<QWidget*> found;
    for (const QString& c : captions) {
      QWidget* w = Control(&dlg, c);
      QVERIFY2(w != nullptr, qPrintable(c));
      found.insert(w);
    }
    // Any QLineEdit or QComboBox that no caption above reached fails here.
    for (QWidget* w : dlg.findChildren<QLineEdit*>()) QVERIFY(found.contains(w));
    for (QWidget* w : dlg.findChildren<QComboBox*>()) QVERIFY(found.contains(w));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("PXR9 Update/Setup"));
    QVERIFY(Button(&dlg, "Ok")->isDefault());
    auto* port = Control<QComboBox>(&dlg, "Port");
    // There are 20 entries: NETWORK at index 0, then COM1 through COM19. The tooltip shows the
    // device behind a port name, so COM5 maps to /dev/ttyUSB0.
    QCOMPARE(port->count(), 20);
    QCOMPARE(port->itemText(0), QStringLiteral("NETWORK"));
    QCOMPARE(port->itemText(19), QStringLiteral("COM19"));
    QCOMPARE(port->itemData(5, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0"));
    auto* speed = Control<QComboBox>(&dlg, "Speed");
    QCOMPARE(speed->count(), 5);
    QCOMPARE(speed->itemText(4), QStringLiteral("115200"));
  }

  // InitInstance runs the dialog modally. The zero-delay timer therefore fires inside that modal
  // loop, checks the first-run defaults, edits the subnet mask, and cancels. The false return and
  // the empty settings groups show that Cancel saved neither the edit nor the defaults. checked
  // proves that the lambda actually ran.
  void firstRunDefaultsAndCancelStoresNothing() {
    CPxrsetupApp app(Env());
    bool checked = false;
    QTimer::singleShot(0, [&] {
      CPxrsetupDlg* dlg = app.Dialog();
      QCOMPARE(Control<QComboBox>(dlg, "Port")->currentText(), QStringLiteral("NETWORK"));
      QVERIFY(!dlg->m_speedCombo->isEnabled());
      QCOMPARE(Control<QComboBox>(dlg, "Speed")->currentText(), QStringLiteral("9600"));
      QCOMPARE(Text(dlg, "PXR IP Address"), QStringLiteral("192.168.53.72"));
      QCOMPARE(Text(dlg, "Subnet Mask"), QStringLiteral("255.255.255.0"));
      QCOMPARE(Text(dlg, "Default Gateway"), QStringLiteral("255.255.255.255"));
      QCOMPARE(Text(dlg, "Config - Host IP Address"), QStringLiteral("111.111.111.111"));
      QCOMPARE(Text(dlg, "Configuration file "), QString());
      QCOMPARE(Text(dlg, "Newest Version:"), QStringLiteral("1.06"));
      QCOMPARE(Text(dlg, "SN:"), QString());
      QCOMPARE(dlg->m_statusLine->text(), QString());
      QVERIFY(dlg->m_connectButton->isEnabled());
      for (auto* b :
           {dlg->m_currentButton, dlg->m_eraseButton, dlg->m_updateButton, dlg->m_transmitButton}) {
        QVERIFY(!b->isEnabled());
      }
      Control<QLineEdit>(dlg, "Subnet Mask")->setText("255.0.0.0");
      checked = true;
      QTest::mouseClick(Button(dlg, "Cancel"), Qt::LeftButton);
    });
    // Blocks until the timer's Cancel click closes the dialog.
    QCOMPARE(app.InitInstance(QString()), false);
    QVERIFY(checked);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Quellin", "Zelvar");
    QVERIFY(store.childGroups().isEmpty());
  }

  // A stored configFile of "stored.cfg" is saved first. The command-line file "my board.cfg" is
  // shown in the dialog, but after Ok the stored value is still "stored.cfg", while the edited
  // port, speed and address are saved.
  void okStoresTheValuesButNotACommandLineFile() {
    pxr::SetupSettings stored;
    stored.configFile = "stored.cfg";
    pxr::SaveSetupSettings(pxr::kMpc85xxProfile.settingsSection, stored, true);
    CPxrsetupApp app(Env());
    QTimer::singleShot(0, [&] {
      CPxrsetupDlg* dlg = app.Dialog();
      QCOMPARE(Text(dlg, "Configuration file "), QStringLiteral("my board.cfg"));
      auto* port = Control<QComboBox>(dlg, "Port");
      port->setFocus();
      // From NETWORK, one Down reaches COM1 and three more reach COM4, which is saved as portIndex
      // 4.
      QTest::keyClick(port, Qt::Key_Down);  // COM1
      for (int i = 0; i < 3; ++i) QTest::keyClick(port, Qt::Key_Down);
      QCOMPARE(port->currentText(), QStringLiteral("COM4"));
      QVERIFY(dlg->m_speedCombo->isEnabled());
      // Index 3 is the entry just before 115200.
      dlg->m_speedCombo->setCurrentIndex(3);
      Control<QLineEdit>(dlg, "PXR IP Address")->setText("10.9.8.7");
      QTest::mouseClick(Button(dlg, "Ok"), Qt::LeftButton);
    });
    app.InitInstance(QStringLiteral("my board.cfg"));
    const pxr::SetupSettings now = pxr::LoadSetupSettings(pxr::kMpc85xxProfile.settingsSection);
    QCOMPARE(now.portIndex, 4);
    QCOMPARE(now.speedIndex, 3);
    QCOMPARE(now.pxrIp, std::string("10.9.8.7"));
    QCOMPARE(now.configFile, std::string("stored.cfg"));
    // The other profile's section is apart and untouched.
    QCOMPARE(pxr::LoadSetupSettings(pxr::kPpcProfile.settingsSection).portIndex, 0);
  }

  // The speed list is enabled only while a COM port is chosen, and m_portIndex follows the combo
  // at once, without waiting for Ok.
  void speedListFollowsThePort() {
    auto dlg = OpenDialog();
    auto* port = Control<QComboBox>(dlg.get(), "Port");
    QVERIFY(!dlg->m_speedCombo->isEnabled());
    port->setCurrentIndex(3);
    QVERIFY(dlg->m_speedCombo->isEnabled());
    QCOMPARE(dlg->m_portIndex, 3);
    port->setCurrentIndex(0);
    QVERIFY(!dlg->m_speedCombo->isEnabled());
  }

  // The SN, MAC and version fields come from the simulator's answer, and the loaded version is
  // still "unknown" before any update. A maxWaitDepth of 1 with a waitDepth of 0 means the wait
  // indication was entered once, never nested, and was fully left again.
  void connectShowsTheProbe() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    QCOMPARE(Text(dlg.get(), "SN:"), QStringLiteral("12345678"));
    QCOMPARE(Text(dlg.get(), "MAC:"), QStringLiteral("029A4E123456"));
    QCOMPARE(Text(dlg.get(), "Version:"), QStringLiteral("1.06"));
    QCOMPARE(Text(dlg.get(), "Loaded Version:"), QStringLiteral("unknown"));
    for (auto* b :
         {dlg->m_currentButton, dlg->m_eraseButton, dlg->m_transmitButton, dlg->m_updateButton}) {
      QVERIFY(b->isEnabled());
    }
    QCOMPARE(prompt_.maxWaitDepth, 1);
    QCOMPARE(prompt_.waitDepth, 0);
    QVERIFY(prompt_.messages.isEmpty());

    QTest::mouseClick(dlg->m_currentButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Reading current versions passed!"));
  }

  // Two separate failures. First, a dead address, where the box is captioned "Zelvar", the typed
  // address is left in place and the link ends closed. Second, a live simulator answering with a
  // different identity length, which gives a different message but the same status line.
  void connectFailures() {
    // Nothing answers at either address: ten attempts, the box, the status line.
    auto dlg = std::make_unique<CPxrsetupDlg>(Env());
    // No simulator listens at this address, and Env's fallback address is also fresh, so neither
    // address can answer.
    const QString dead = QString::fromStdString(pxr::sim::NextLoopbackAddress());
    dlg->m_portIndex = 0;
    dlg->m_pxrIp = dead;
    dlg->OnInitDialog();
    QTest::mouseClick(dlg->m_connectButton, Qt::LeftButton);
    QCOMPARE(prompt_.Last(), QStringLiteral("Cannot connect to PXR loader!"));
    QCOMPARE(prompt_.messages.back().caption, QStringLiteral("Zelvar"));
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Connecting to PXR loader failed!"));
    QCOMPARE(Text(dlg.get(), "PXR IP Address"), dead);
    QVERIFY(!dlg->m_eraseButton->isEnabled());
    QVERIFY(!dlg->Session().GetLink().IsOpen());

    // A loader that answers with another identity length.
    auto other = OpenDialog({"--identity-length", "15"});
    // Cleared so that Last refers only to the second dialog's messages.
    prompt_.messages.clear();
    QTest::mouseClick(other->m_connectButton, Qt::LeftButton);
    QCOMPARE(prompt_.Last(), QStringLiteral("There is no PXR9 connected!"));
    QCOMPARE(other->m_statusLine->text(), QStringLiteral("Connecting to PXR loader failed!"));
    QVERIFY(!other->Session().GetLink().IsOpen());
  }

  // The primary address is dead and a simulator listens on the fallback. Connect still succeeds,
  // yet both m_pxrIp and the edit keep the dead address, so the fallback address is never written
  // back into the dialog.
  void connectTurnsToTheFallbackAddressAfterSixAttempts() {
    pxr::sim::SimProcess fallback({});
    QVERIFY(fallback.Ready());
    DialogEnvironment env = Env();
    env.fallbackAddress = QString::fromStdString(fallback.Address());
    CPxrsetupDlg dlg(env);
    const QString dead = QString::fromStdString(pxr::sim::NextLoopbackAddress());
    dlg.m_portIndex = 0;
    dlg.m_pxrIp = dead;
    dlg.OnInitDialog();
    Connect(dlg);
    QCOMPARE(dlg.m_pxrIp, dead);
    QCOMPARE(Text(&dlg, "PXR IP Address"), dead);
  }

  void connectOverASerialPort() {
    // The simulator serves a pseudo-terminal instead of a network address. Overriding port 3 in
    // the port map makes COM3 open that pty. Speed index 4 then has to produce a 115200 baud link.
    pxr::sim::SimProcess serial({"--pty"}, false);
    QVERIFY(serial.Ready());
    CPxrsetupDlg dlg(Env());
    dlg.GetPortMap().Override(3, serial.PtyPath());
    dlg.m_portIndex = 3;
    dlg.m_speedIndex = 4;
    dlg.OnInitDialog();
    QVERIFY(dlg.m_speedCombo->isEnabled());
    Connect(dlg);
    QCOMPARE(dlg.Session().GetLink().SerialSpeed(), 115200u);
    QCOMPARE(Text(&dlg, "SN:"), QStringLiteral("12345678"));
  }

  // Update sets Loaded Version to 1.06 and disables Update. Declining the erase question changes
  // nothing. Accepting it reports a CRC, resets Loaded Version to "unknown" and enables Update
  // again.
  void updateEraseAndUpdateAgain() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    QTest::mouseClick(dlg->m_updateButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Updating firmware passed!"));
    QCOMPARE(Text(dlg.get(), "Loaded Version:"), QStringLiteral("1.06"));
    QVERIFY(!dlg->m_updateButton->isEnabled());

    prompt_.answer = false;
    QTest::mouseClick(dlg->m_eraseButton, Qt::LeftButton);
    QCOMPARE(prompt_.questions, QStringList{"Erase/Check Flash?"});
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Updating firmware passed!"));
    QCOMPARE(Text(dlg.get(), "Loaded Version:"), QStringLiteral("1.06"));

    prompt_.answer = true;
    QTest::mouseClick(dlg->m_eraseButton, Qt::LeftButton);
    QVERIFY2(dlg->m_statusLine->text().startsWith("Erasing Flash passed! (CRC="),
             qPrintable(dlg->m_statusLine->text()));
    QCOMPARE(Text(dlg.get(), "Loaded Version:"), QStringLiteral("unknown"));
    QVERIFY(dlg->m_updateButton->isEnabled());
  }

  void eraseFindsIllegalData() {
    // With the simulator started with this "--plant" argument, Erase reports illegal boot/loader
    // data instead of a CRC, and the loaded version stays unknown.
    auto dlg = OpenDialog({"--plant", "0x510=0"});
    Connect(*dlg);
    QTest::mouseClick(dlg->m_eraseButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(),
             QStringLiteral("Illegal data in boot/loader sectors detected!"));
    QCOMPARE(Text(dlg.get(), "Loaded Version:"), QStringLiteral("unknown"));
  }

  // The firmware directory is swapped for one holding a single file of 120000 'S' characters, so
  // the update reaches the simulator but fails. The failure shows both the box and the failed
  // status, and Loaded Version stays unknown.
  void updateFailureShowsTheBox() {
    pxr::test::TempDir bad;
    bad.Write("PX9PQ3GD.107", std::string(120000, 'S') + "\n");
    sim_ = std::make_unique<pxr::sim::SimProcess>(std::vector<std::string>{});
    DialogEnvironment env = Env();
    env.firmwareDirectory = bad.Path();
    CPxrsetupDlg dlg(env);
    dlg.m_portIndex = 0;
    dlg.m_pxrIp = QString::fromStdString(sim_->Address());
    dlg.OnInitDialog();
    Connect(dlg);
    QTest::mouseClick(dlg.m_updateButton, Qt::LeftButton);
    QCOMPARE(prompt_.Last(), QStringLiteral("Firmware update failed!"));
    QCOMPARE(dlg.m_statusLine->text(), QStringLiteral("Updating firmware failed!"));
    QCOMPARE(Text(&dlg, "Loaded Version:"), QStringLiteral("unknown"));
  }

  // Transmit succeeds silently with the OpenDialog values. After the host IP is cleared and the
  // configuration file points at a path that does not exist, it fails with a warning box captioned
  // "Error".
  void transmitPassesAndFails() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data passed"));
    QVERIFY(prompt_.messages.isEmpty());

    Control<QLineEdit>(dlg.get(), "Config - Host IP Address")->clear();
    Control<QLineEdit>(dlg.get(), "Configuration file ")->setText("/no/such/board.cfg");
    QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data failed!"));
    QCOMPARE(prompt_.Last(), QStringLiteral("Transfer failed!"));
    QCOMPARE(prompt_.messages.back().caption, QStringLiteral("Error"));
    QVERIFY(prompt_.messages.back().icon == pxr::UserPrompt::Icon::kWarning);
  }

  void transmitFailsWhenTheSetupBlockReadsBackOtherwise() {
    // With the simulator started with this "--wear" argument, Transmit reports the same failure
    // status and box as a failed transfer.
    auto dlg = OpenDialog({"--wear", "0x6007=1"});
    Connect(*dlg);
    QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Writing setup data failed!"));
    QCOMPARE(prompt_.Last(), QStringLiteral("Transfer failed!"));
  }

  // The gateway text has 16 characters, one over the limit. The check runs before anything is
  // sent: the status line keeps "before", focus moves to the offending edit, and Ok does not close
  // the dialog.
  void addressTextsAreLimitedTo15Characters() {
    auto dlg = OpenDialog();
    Connect(*dlg);
    dlg->m_statusLine->setText("before");
    Control<QLineEdit>(dlg.get(), "Default Gateway")->setText("255.255.255.2550");
    QTest::mouseClick(dlg->m_transmitButton, Qt::LeftButton);
    QCOMPARE(prompt_.Last(), QStringLiteral("Please enter no more than 15 characters."));
    QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("before"));
    QCOMPARE(QApplication::focusWidget(), Control<QWidget>(dlg.get(), "Default Gateway"));
    // OK stays open after a failed check.
    QTest::mouseClick(Button(dlg.get(), "Ok"), Qt::LeftButton);
    QVERIFY(dlg->isVisible());
    // The result stays 0 because the failed check prevented Ok from closing the dialog.
    QCOMPARE(dlg->result(), 0);
  }

  // Both buttons close the link, show the starting status and hide the dialog with the matching
  // result. Stopping the simulator returns its log, which is searched for the start request.
  void okAndCancelStartTheFirmware() {
    for (const char* button : {"Ok", "Cancel"}) {
      auto dlg = OpenDialog();
      Connect(*dlg);
      QTest::mouseClick(Button(dlg.get(), button), Qt::LeftButton);
      QVERIFY(!dlg->Session().GetLink().IsOpen());
      QCOMPARE(dlg->m_statusLine->text(), QStringLiteral("Starting firmware please wait...."));
      QVERIFY(!dlg->isVisible());
      QCOMPARE(dlg->result(),
               QString(button) == "Ok" ? int(QDialog::Accepted) : int(QDialog::Rejected));
      // The probe heard the request, once.
      const std::string simLog = sim_->Stop();
      const std::string request = "start-firmware request received";
      QVERIFY(simLog.find(request) != std::string::npos);
      // find and rfind agree only when the text occurs exactly once, so a repeated start request
      // fails.
      QVERIFY(simLog.find(request) == simLog.rfind(request));
    }
  }

  // Runs once per profile. Triggering the single window action opens the about box modally, so the
  // zero-delay timer reads its labels and accepts it before trigger returns. The profile's target
  // and version texts must appear among those labels.
  void aboutBoxShowsTheProfile() {
    for (const pxr::BuildProfile* profile : {&pxr::kMpc85xxProfile, &pxr::kPpcProfile}) {
      CPxrsetupDlg dlg(Env(*profile));
      dlg.OnInitDialog();
      dlg.show();
      QStringList texts;
      QTimer::singleShot(0, [&] {
        // trigger blocks in the about box's modal loop, so it is the active modal widget when the
        // timer fires.
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(about != nullptr);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Zelvar Setup"));
        for (QLabel* l : about->findChildren<QLabel*>()) texts << l->text();
        about->accept();
      });
      QCOMPARE(dlg.actions().size(), 1);
      QCOMPARE(dlg.actions()[0]->text(), QStringLiteral("&About Zelvar Setup..."));
      dlg.actions()[0]->trigger();
      QVERIFY(texts.contains(
          QString::fromUtf8(profile->targetText.data(), profile->targetText.size())));
      QVERIFY(texts.contains(
          QString::fromUtf8(profile->versionText.data(), profile->versionText.size())));
    }
  }

  // With a null prompt the dialog shows real QMessageBox windows. The timer reads and accepts the
  // box, otherwise the click would block in its modal loop.
  void realMessageBoxesCanBeDismissed() {
    DialogEnvironment env = Env();
    env.prompt = nullptr;  // the Qt message boxes
    CPxrsetupDlg dlg(env);
    dlg.m_portIndex = 0;
    // 16 characters, so Connect fails the 15-character check before any connection attempt.
    dlg.m_pxrIp = QStringLiteral("1234567890123456");
    dlg.OnInitDialog();
    dlg.show();
    QString seen;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      seen = box->windowTitle() + ": " + box->text();
      box->accept();
    });
    QTest::mouseClick(dlg.m_connectButton, Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("Zelvar: Please enter no more than 15 characters."));
  }
};

// Creates the QApplication and runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(DialogTest)
#include "app9_dialog_test.moc"
