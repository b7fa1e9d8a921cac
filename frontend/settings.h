// The stored settings of the PXR9 programs (per-user settings store, organisation "Quellin",
// application "Zelvar"), one section per build profile, and the serial port map overrides.
// The dialogs and the command-line tools read and write them through these functions only.
#pragma once

#include <string>
#include <string_view>

namespace pxr {

class PortMap;

// The names the settings store is kept under, for every program of the family.
inline constexpr char kOrganizationName[] = "Quellin";
inline constexpr char kApplicationName[] = "Zelvar";

struct SetupSettings {
  int speedIndex = 0;  // "Baudrate": index in the Speed list
  int portIndex = 0;   // "ComPort": 0 = NETWORK, n = COMn
  std::string pxrIp = "192.168.53.72";
  std::string subnetMask = "255.255.255.0";
  std::string gateway = "255.255.255.255";
  std::string hostIp = "111.111.111.111";
  std::string configFile;
};

// True when the settings store holds the section (a program of it has stored its values).
bool HasSetupSettings(std::string_view section);
// Reads the section; absent keys take their defaults.
SetupSettings LoadSetupSettings(std::string_view section);
// Writes the section in the stored order; "ConfigFile" only when writeConfigFile is true.
void SaveSetupSettings(std::string_view section, const SetupSettings& settings,
                       bool writeConfigFile);

// Applies the overrides of group "Ports" (keys "COM1".."COM19") to the port map.
void LoadPortOverrides(PortMap& map);
// Stores one override (an empty device removes it).
void SavePortOverride(int number, const std::string& device);

// Where the settings are kept, for messages and documentation (a file path on POSIX systems).
std::string SettingsLocation();

}  // namespace pxr
