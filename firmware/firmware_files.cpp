#include "firmware/firmware_files.h"

#include <cstdio>
#include <filesystem>

#include "link/program_path.h"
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
  if (extension.size() != 4 || extension[0] != '.') return 0;
  uint16_t value = 0;
  for (char c : extension.substr(1)) {
    if (c < '0' || c > '9') return 0;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

uint16_t FirmwareFileVersion(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? 0 : VersionFromExtension(name.substr(dot));
}

std::string FormatVersion(uint16_t version) {
  if (version == 0 || version > 255) return "unknown";
  std::string text = "0.00";
  text[0] = static_cast<char>('0' + version / 100);
  text[2] = static_cast<char>('0' + version / 10 % 10);
  text[3] = static_cast<char>('0' + version % 10);
  return text;
}

FirmwareFiles::FirmwareFiles() : FirmwareFiles(ProgramDirectory()) {}

FirmwareFiles::FirmwareFiles(std::string directory) : directory_(std::move(directory)) {
  if (!directory_.empty() && directory_.back() != '/' && directory_.back() != '\\') {
    directory_ += '/';
  }
}

uint16_t FirmwareFiles::FindNewestFirmware(std::string_view baseName) const {
  uint16_t newest = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory_.empty() ? "." : directory_, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || !SameIgnoringCase(name.substr(0, dot), baseName)) continue;
    if (!it->is_regular_file(ec)) continue;
    const uint16_t version = VersionFromExtension(std::string_view(name).substr(dot));
    if (version > newest) newest = version;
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
  std::error_code ec;
  if (!std::filesystem::exists(directory_ + name, ec)) {
    std::filesystem::directory_iterator it(directory_.empty() ? "." : directory_, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string candidate = it->path().filename().string();
      if (SameIgnoringCase(candidate, name)) return directory_ + candidate;
    }
  }
  return directory_ + name;
}

}  // namespace pxr

namespace pxr {

std::string FirmwareFiles::WhyNotLoadable(std::string_view baseName, uint16_t version) const {
  const std::string where = directory_.empty() ? std::string("the working folder") : directory_;
  std::error_code ec;
  if (version == 0 || version > 255) {
    std::string text = "no file " + std::string(baseName) + ".nnn in " + where;
    if (!directory_.empty() && !std::filesystem::is_directory(directory_, ec)) {
      text += " (no such folder)";
    }
    return text;
  }
  const std::string path = FirmwarePath(baseName, version);
  if (!std::filesystem::exists(path, ec)) return path + ": no such file";
  if (!std::filesystem::is_regular_file(path, ec)) return path + ": not a regular file";
  uint64_t size = 0;
  std::FILE* file = OpenRegularFile(path, size);
  if (file == nullptr) return path + ": cannot be read";
  std::fclose(file);
  return {};
}

}  // namespace pxr
