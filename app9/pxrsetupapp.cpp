/*
 * Runs the PXR9 setup dialog once as a modal session. The stored settings of the profile's section
 * are loaded and converted into dialog values, and a non-empty command line replaces the
 * configuration file. On OK, the dialog's values are converted back and saved. One pairing lambda
 * lists each stored field with its dialog field, so loading and saving work from the same list.
 * dialog_ points at the stack dialog only while InitInstance runs.
 */
#include "app9/pxrsetupapp.h"

#include "frontend/settings.h"

namespace {
// Stored texts are UTF-8 std::strings, the dialog's values QStrings.
void Assign(int& to, int from) {
  to = from;
}
void Assign(QString& to, const std::string& from) {
  to = QString::fromStdString(from);
}
void Assign(std::string& to, const QString& from) {
  to = from.toStdString();
}
}  // namespace

bool CPxrsetupApp::InitInstance(const QString& commandLine) {
  const std::string_view section = env_.profile->settingsSection;
  CPxrsetupDlg dialog(env_);
  dialog_ = &dialog;
  // The stored values and the dialog's values, paired once for both directions.
  pxr::SetupSettings stored = pxr::LoadSetupSettings(section);
  pxr::DialogValues values;
  // pairs hands each stored/dialog field pair to the callable it gets. The Assign overload is
  // chosen by the field types, so ints copy and texts convert between UTF-8 std::string and
  // QString.
  const auto pairs = [&](auto exchange) {
    exchange(stored.speedIndex, values.speedIndex);
    exchange(stored.portIndex, values.portIndex);
    exchange(stored.pxrIp, values.pxrIp);
    exchange(stored.subnetMask, values.subnetMask);
    exchange(stored.gateway, values.gateway);
    exchange(stored.hostIp, values.hostIp);
    exchange(stored.configFile, values.configFile);
  };
  // Load direction: from is the stored field, to the dialog field.
  pairs([](auto& from, auto& to) { Assign(to, from); });
  if (!commandLine.isEmpty()) values.configFile = commandLine;
  dialog.SetValues(values);

  if (dialog.DoModal() == QDialog::Accepted) {
    values = dialog.Values();
    // Save direction: the same pairs, with the lambda's parameters swapped, so each stored field
    // takes the dialog's value.
    pairs([](auto& to, auto& from) { Assign(to, from); });
    // The last argument is false when a command line gave the configuration file.
    pxr::SaveSetupSettings(section, stored, commandLine.isEmpty());
  }
  dialog_ = nullptr;
  // Returns false whether or not the dialog was accepted.
  return false;
}

QString CommandLineText(int argc, char** argv) {
  QStringList parts;
  // Joins the arguments after the program name with single spaces: "prog a b" gives "a b", and no
  // arguments give an empty text.
  for (int i = 1; i < argc; ++i) parts << QString::fromLocal8Bit(argv[i]);
  return parts.join(QLatin1Char(' '));
}
