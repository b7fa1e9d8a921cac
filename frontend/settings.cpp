/*
 * Maps the setup settings and port overrides onto the user settings store; each function opens its
 * own store, reads or writes its keys and lets it go.
 */
#include "frontend/settings.h"

#include "frontend/settings_store.h"
#include "link/port_map.h"

namespace pxr {

bool HasSetupSettings(std::string_view section) {
  return OpenUserSettings()->HasSection(section);
}

SetupSettings LoadSetupSettings(std::string_view section) {
  auto store = OpenUserSettings();
  SetupSettings s;
  // A missing key, or a number that is not an int, keeps the member's default; for example, no
  // "PxrIP" leaves 192.168.53.72.
  s.speedIndex = store->ReadNumber(section, "Baudrate").value_or(s.speedIndex);
  s.portIndex = store->ReadNumber(section, "ComPort").value_or(s.portIndex);
  s.pxrIp = store->ReadText(section, "PxrIP").value_or(s.pxrIp);
  s.subnetMask = store->ReadText(section, "Subnet").value_or(s.subnetMask);
  s.gateway = store->ReadText(section, "Gateway").value_or(s.gateway);
  s.hostIp = store->ReadText(section, "HostIP").value_or(s.hostIp);
  s.configFile = store->ReadText(section, "ConfigFile").value_or(std::string());
  return s;
}

void SaveSetupSettings(std::string_view section, const SetupSettings& s, bool writeConfigFile) {
  auto store = OpenUserSettings();
  store->WriteNumber(section, "Baudrate", s.speedIndex);
  store->WriteNumber(section, "ComPort", s.portIndex);
  store->WriteText(section, "PxrIP", s.pxrIp);
  store->WriteText(section, "Subnet", s.subnetMask);
  store->WriteText(section, "Gateway", s.gateway);
  store->WriteText(section, "HostIP", s.hostIp);
  if (writeConfigFile) store->WriteText(section, "ConfigFile", s.configFile);
}

void LoadPortOverrides(PortMap& map) {
  auto store = OpenUserSettings();
  // Every COM number from 1 to PortMap::kPorts is looked up; an empty or missing text leaves that
  // port's mapping as it is.
  for (int n = 1; n <= PortMap::kPorts; ++n) {
    const std::string device =
        store->ReadText("Ports", "COM" + std::to_string(n)).value_or(std::string());
    if (!device.empty()) map.Override(n, device);
  }
}

void SavePortOverride(int number, const std::string& device) {
  auto store = OpenUserSettings();
  const std::string key = "COM" + std::to_string(number);
  // An empty device deletes the key rather than storing an empty text, which LoadPortOverrides
  // would skip anyway.
  if (device.empty()) {
    store->Remove("Ports", key);
  } else {
    store->WriteText("Ports", key, device);
  }
}

std::string SettingsLocation() {
  return OpenUserSettings()->Location();
}

}  // namespace pxr
