#include "frontend/settings.h"

#include <QSettings>

#include "link/port_map.h"

namespace pxr {

namespace {

QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                   QString::fromLatin1(kOrganizationName), QString::fromLatin1(kApplicationName));
}

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string TextValue(const QSettings& store, const char* key, const std::string& fallback) {
  return store.value(QString::fromLatin1(key), Q(fallback)).toString().toStdString();
}

}  // namespace

std::string SettingsGroup(std::string_view section) {
  std::string group;
  for (char c : section) {
    if (c == '/') {
      group += "%2F";
    } else {
      group += c;
    }
  }
  return group;
}

bool HasSetupSettings(std::string_view section) {
  QSettings store = Store();
  return store.childGroups().contains(Q(SettingsGroup(section)));
}

SetupSettings LoadSetupSettings(std::string_view section) {
  QSettings store = Store();
  store.beginGroup(Q(SettingsGroup(section)));
  SetupSettings s;
  s.speedIndex = store.value(QStringLiteral("Baudrate"), 0).toInt();
  s.portIndex = store.value(QStringLiteral("ComPort"), 0).toInt();
  s.pxrIp = TextValue(store, "PxrIP", s.pxrIp);
  s.subnetMask = TextValue(store, "Subnet", s.subnetMask);
  s.gateway = TextValue(store, "Gateway", s.gateway);
  s.hostIp = TextValue(store, "HostIP", s.hostIp);
  s.configFile = TextValue(store, "ConfigFile", {});
  return s;
}

void SaveSetupSettings(std::string_view section, const SetupSettings& s, bool writeConfigFile) {
  QSettings store = Store();
  store.beginGroup(Q(SettingsGroup(section)));
  store.setValue(QStringLiteral("Baudrate"), s.speedIndex);
  store.setValue(QStringLiteral("ComPort"), s.portIndex);
  store.setValue(QStringLiteral("PxrIP"), Q(s.pxrIp));
  store.setValue(QStringLiteral("Subnet"), Q(s.subnetMask));
  store.setValue(QStringLiteral("Gateway"), Q(s.gateway));
  store.setValue(QStringLiteral("HostIP"), Q(s.hostIp));
  if (writeConfigFile) store.setValue(QStringLiteral("ConfigFile"), Q(s.configFile));
  store.endGroup();
  store.sync();
}

void LoadPortOverrides(PortMap& map) {
  QSettings store = Store();
  store.beginGroup(QStringLiteral("Ports"));
  for (int n = 1; n <= PortMap::kPorts; ++n) {
    const QString device = store.value(QStringLiteral("COM%1").arg(n)).toString();
    if (!device.isEmpty()) map.Override(n, device.toStdString());
  }
}

void SavePortOverride(int number, const std::string& device) {
  QSettings store = Store();
  store.beginGroup(QStringLiteral("Ports"));
  if (device.empty()) {
    store.remove(QStringLiteral("COM%1").arg(number));
  } else {
    store.setValue(QStringLiteral("COM%1").arg(number), Q(device));
  }
  store.endGroup();
  store.sync();
}

std::string SettingsLocation() {
  return Store().fileName().toStdString();
}

}  // namespace pxr
