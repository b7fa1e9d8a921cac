#include "frontend/private_profile.h"

#include <fstream>

namespace pxr {

namespace {

// A section or key name as the INI file may write it: "%20" for a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A value: as it stands, or quoted with backslash escapes.
std::string Value(const std::string& raw) {
  const std::string text = Trim(raw);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

std::string PrivateProfilePath(const std::string& programName) {
  return ConfigFolder() + "/" + programName + ".ini";
}

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key) {
  std::ifstream in(path);
  std::string line, current;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      try {
        current = Decode(line.substr(1, line.size() - 2));
      } catch (const std::exception&) {
        current.clear();
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || current != section) continue;
    if (Trim(line.substr(0, eq)) == key) return Value(line.substr(eq + 1));
  }
  return {};
}

std::string MostRecentDocument(const std::string& programName) {
  return ReadProfileString(PrivateProfilePath(programName), "Recent File List", "File1");
}

}  // namespace pxr
