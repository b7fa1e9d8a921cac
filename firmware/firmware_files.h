// Firmware and logic files: BASENAME.nnn, where nnn is the version in hundredths, looked for in
// a list of places: by default beside the program, then the system's data folders
// (<data folder>/pxr/firmware).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/data_folders.h"

namespace pxr {

// 0..999 from an extension of a dot and three decimal digits; 0 for any other extension.
uint16_t VersionFromExtension(std::string_view extension);
// The version of a firmware file named by its path: from an extension of three digits
// (".../PX9PQ3GD.106" gives 106); 0 when the name has no such extension.
uint16_t FirmwareFileVersion(std::string_view path);
// "1.06" for 106, "0.05" for 5; "unknown" for 0 and above 255.
std::string FormatVersion(uint16_t version);

class FirmwareFiles {
 public:
  // The default places, read from the process's environment.
  FirmwareFiles();
  // Only this directory (a --firmware-dir given by the user).
  explicit FirmwareFiles(std::string directory);
  // These directories, most important first.
  explicit FirmwareFiles(std::vector<std::string> directories);

  // The program's directory, then SharedDataFolders(env, "pxr/firmware").
  static std::vector<std::string> DefaultPlaces(const std::string& programDirectory,
                                                const EnvironmentSource& env);

  // Newest version among the files BASENAME.nnn in all places, or 0.
  uint16_t FindNewestFirmware(std::string_view baseName) const;
  // Full path of BASENAME.nnn for versions 1..255, in the first place that holds that version
  // (so on equal versions the earlier place wins); in the first place when none holds it;
  // empty for any other version. An existing file whose name differs only in letter case is
  // preferred to a missing one.
  std::string FirmwarePath(std::string_view baseName, uint16_t version) const;
  const std::vector<std::string>& Directories() const { return directories_; }
  // The places for messages: "DIR1, DIR2, ...".
  std::string PlacesText() const;
  // Where the file of that version lies, for a tooltip: its path, or the places looked in.
  std::string WhereText(std::string_view baseName, uint16_t version) const;
  // Why the file of the base name and version cannot be loaded, for a message that names the
  // file and where it was looked for; empty when it can be opened. Version 0 (or above 255)
  // means no file of the base name was found: "no file PX7COPGD.nnn in DIR1, DIR2".
  std::string WhyNotLoadable(std::string_view baseName, uint16_t version) const;

 private:
  std::vector<std::string> directories_;
};

}  // namespace pxr
