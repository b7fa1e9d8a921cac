/*
 * Finds versioned firmware files named BASENAME.nnn across an ordered list of directories, and
 * turns versions into text. Each directory is kept with a trailing separator, and an empty entry
 * stands for the current directory, so paths are formed by plain concatenation. FindNewestFirmware
 * scans every place for the highest three-digit extension. FirmwarePath turns a version back into
 * a name and picks the first place holding it, matching letter case loosely. WhereText and
 * WhyNotLoadable build their messages from FirmwarePath and PlacesText.
 */
#include "firmware/firmware_files.h"

#include <cstdio>
#include <filesystem>

#include "os/program_path.h"
#include "procedure/text_file.h"

namespace pxr {

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

uint16_t VersionFromExtension(std::string_view extension) {
  // Only a dot followed by exactly three digits counts: ".106" gives 106, while ".1a6", ".10" and
  // ".1060" give 0, so results stay within 0..999.
  if (extension.size() != 4 || extension[0] != '.') return 0;
  uint16_t value = 0;
  for (char c : extension.substr(1)) {
    if (c < '0' || c > '9') return 0;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

uint16_t FirmwareFileVersion(std::string_view path) {
  // The name is cut after the last slash or backslash first, so a dot in a folder name
  // ("fw.old/PX9") never counts as the extension.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? 0 : VersionFromExtension(name.substr(dot));
}

std::string FormatVersion(uint16_t version) {
  // The hundreds become the units digit: 106 gives "1", "0" and "6", shown as "1.06".
  if (version == 0 || version > 255) return "unknown";
  std::string text = "0.00";
  text[0] = static_cast<char>('0' + version / 100);
  text[2] = static_cast<char>('0' + version / 10 % 10);
  text[3] = static_cast<char>('0' + version % 10);
  return text;
}

namespace {

std::string WithSeparator(std::string directory) {
  // An empty directory stays empty, so the bare file name is used and resolves against the current
  // directory.
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  return directory;
}

// The file of that exact name in the directory, or one whose name differs only in letter case;
// empty when there is neither.
std::string ExistingFile(const std::string& directory, const std::string& name) {
  std::error_code ec;
  // The exact name is tried first; the directory is listed only when that file is missing. An
  // error while listing ends the search with no match rather than throwing.
  if (std::filesystem::is_regular_file(directory + name, ec)) return directory + name;
  std::filesystem::directory_iterator it(directory.empty() ? "." : directory, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    // The returned path keeps the spelling found on disk, e.g. "px9pq3gd.106" for a requested
    // "PX9PQ3GD.106".
    if (SameIgnoringCase(candidate, name) && it->is_regular_file(ec)) return directory + candidate;
  }
  return {};
}

}  // namespace

FirmwareFiles::FirmwareFiles()
    : FirmwareFiles(DefaultPlaces(ProgramDirectory(), ProcessEnvironment())) {}

FirmwareFiles::FirmwareFiles(std::string directory)
    : directories_{WithSeparator(std::move(directory))} {}

FirmwareFiles::FirmwareFiles(std::vector<std::string> directories) {
  for (auto& directory : directories) directories_.push_back(WithSeparator(std::move(directory)));
  // An empty list becomes one empty entry (the current directory), so directories_.front() in
  // FirmwarePath always exists.
  if (directories_.empty()) directories_.emplace_back();
}

std::vector<std::string> FirmwareFiles::DefaultPlaces(const std::string& programDirectory,
                                                      const EnvironmentSource& env) {
  std::vector<std::string> places{WithSeparator(programDirectory)};
  for (auto& folder : SharedDataFolders(env, "pxr/firmware")) {
    // A data folder equal to the program directory is not listed twice; it is compared only with
    // the first entry.
    if (folder != places.front()) places.push_back(std::move(folder));
  }
  return places;
}

uint16_t FirmwareFiles::FindNewestFirmware(std::string_view baseName) const {
  uint16_t newest = 0;
  for (const std::string& directory : directories_) {
    std::error_code ec;
    std::filesystem::directory_iterator it(directory.empty() ? "." : directory, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const size_t dot = name.rfind('.');
      // The base name is everything before the last dot, compared without regard to case. Files
      // with other extensions give version 0 and so never raise the result.
      if (dot == std::string::npos || !SameIgnoringCase(name.substr(0, dot), baseName)) continue;
      if (!it->is_regular_file(ec)) continue;
      const uint16_t version = VersionFromExtension(std::string_view(name).substr(dot));
      if (version > newest) newest = version;
    }
  }
  return newest;
}

std::string FirmwareFiles::FirmwarePath(std::string_view baseName, uint16_t version) const {
  if (version == 0 || version > 255) return {};
  std::string name(baseName);
  name += '.';
  name += static_cast<char>('0' + version / 100);
  name += static_cast<char>('0' + version / 10 % 10);
  name += static_cast<char>('0' + version % 10);
  for (const std::string& directory : directories_) {
    std::string path = ExistingFile(directory, name);
    if (!path.empty()) return path;
  }
  // When no place holds the file, its path in the first place is returned so messages can still
  // name where it was expected.
  return directories_.front() + name;
}

std::string FirmwareFiles::PlacesText() const {
  std::string text;
  for (const std::string& directory : directories_) {
    if (!text.empty()) text += ", ";
    text += directory.empty() ? "./" : directory;
  }
  return text;
}

std::string FirmwareFiles::WhereText(std::string_view baseName, uint16_t version) const {
  const std::string path = FirmwarePath(baseName, version);
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) return path;
  return "No " + std::string(baseName) + ".nnn found in " + PlacesText();
}

std::string FirmwareFiles::WhyNotLoadable(std::string_view baseName, uint16_t version) const {
  std::error_code ec;
  if (version == 0 || version > 255) {
    std::string text = "no file " + std::string(baseName) + ".nnn in " + PlacesText();
    // "(no such folder)" is added only when a single named place was given (as with
    // --firmware-dir) and it is not a directory.
    if (directories_.size() == 1 && !directories_.front().empty() &&
        !std::filesystem::is_directory(directories_.front(), ec)) {
      text += " (no such folder)";
    }
    return text;
  }
  const std::string path = FirmwarePath(baseName, version);
  // Each check narrows the reason in turn: a missing path, then something that is not a file, then
  // a file that cannot be opened.
  if (!std::filesystem::exists(path, ec)) return path + ": no such file";
  if (!std::filesystem::is_regular_file(path, ec)) return path + ": not a regular file";
  uint64_t size = 0;
  if (!OpenRegularFile(path, size)) return path + ": cannot be read";
  return {};
}

}  // namespace pxr
