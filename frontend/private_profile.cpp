/*
 * Reads and edits INI-style profile files line by line: bracketed section names with %XX escapes
 * decoded, key=value lines, and ';' or '#' comment lines. Reads scan to the first matching key.
 * Writes and deletes load every line, change one entry and write the whole file anew through a
 * temporary file that is renamed over the old one.
 */
#include "frontend/private_profile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "os/data_folders.h"

namespace pxr {

namespace {

// A section or key name as the INI file may write it: "%20" for a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two characters after it, which std::stoi reads as hex ("My%20Port" becomes "My
    // Port"); it throws on non-hex digits, and the callers catch that.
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
  // Only a value that both starts and ends with a quote is unquoted; inside it a backslash is
  // dropped and the next character kept, so a quoted a\"b gives a"b.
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
    // A header that fails to decode counts as the empty section name, like the lines before any
    // header.
    if (line.front() == '[' && line.back() == ']') {
      try {
        current = Decode(line.substr(1, line.size() - 2));
      } catch (const std::exception&) {
        current.clear();
      }
      continue;
    }
    const size_t eq = line.find('=');
    // Section and key names compare exactly, case included; the first matching line wins, and a
    // section written twice is searched in each of its parts.
    if (eq == std::string::npos || current != section) continue;
    if (Trim(line.substr(0, eq)) == key) return Value(line.substr(eq + 1));
  }
  return {};
}

namespace {

// The section a line opens (decoded), or nothing when it opens none.
bool SectionOf(const std::string& rawLine, std::string& section) {
  const std::string line = Trim(rawLine);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  try {
    section = Decode(line.substr(1, line.size() - 2));
  } catch (const std::exception&) {
    section.clear();
  }
  return true;
}

bool IsKeyLine(const std::string& rawLine, const std::string& key) {
  const std::string line = Trim(rawLine);
  if (line.empty() || line[0] == ';' || line[0] == '#') return false;
  const size_t eq = line.find('=');
  return eq != std::string::npos && Trim(line.substr(0, eq)) == key;
}

// Rewrites the file with the key's line replaced (value given) or removed (no value).
bool ChangeProfile(const std::string& path, const std::string& section, const std::string& key,
                   const std::string* value) {
  std::vector<std::string> lines;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // CR ends are stripped here and every line is written back with '\n', so a CRLF file comes
      // out with LF ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  const std::string entry = value != nullptr ? key + "=" + *value : std::string();
  bool inSection = false, done = false;
  size_t sectionEnd = std::string::npos;  // one past the section's last non-empty line
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (SectionOf(lines[i], name)) {
      // Only the first section of that name is edited; the next header after it ends the scan.
      if (inSection) break;
      inSection = name == section;
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (IsKeyLine(lines[i], key)) {
      if (value != nullptr) {
        lines[i] = entry;
      } else {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      }
      done = true;
    } else if (!Trim(lines[i]).empty()) {
      // Blank lines do not move sectionEnd, so a new key goes after the section's last entry and
      // before its trailing blanks: ["[A]","x=1","","[B]"] with y=2 gives
      // ["[A]","x=1","y=2","","[B]"].
      sectionEnd = i + 1;
    }
  }
  if (!done && value != nullptr) {
    if (sectionEnd != std::string::npos) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else {
      // A missing section goes at the end, after one blank line when the last line is not blank;
      // its name is written without %XX encoding.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  } else if (!done) {
    return true;  // nothing to remove
  }
  // A new file beside the old one, then renamed over it: a failed write keeps the old file.
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A failed directory creation is not reported here; the temporary file's write then fails and
  // returns false.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  return ChangeProfile(path, section, key, &value);
}

bool DeleteProfileKey(const std::string& path, const std::string& section, const std::string& key) {
  return ChangeProfile(path, section, key, nullptr);
}

int ReadProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int fallback) {
  const std::string text = ReadProfileString(path, section, key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  // strtol skips leading whitespace and stops at the first non-digit, so "12abc" gives 12; text
  // with no digits, such as "abc", or a number outside int gives fallback.
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || value < INT_MIN || value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

std::string MostRecentDocument(const std::string& programName) {
  // A missing file or key gives an empty string.
  return ReadProfileString(PrivateProfilePath(programName), "Recent File List", "File1");
}

}  // namespace pxr
