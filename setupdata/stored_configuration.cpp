/*
 * Turns a configuration file into two flash images and programs them through the loader.
 * PrepareConfiguration reads the file into a 0xFF-filled buffer. BuildRegisterSection then walks
 * that text line by line with ReadTextLine and ReadToken. For each FILE line in the [REGS]
 * section, it appends an entry byte and the file's contents to a second 0xFF-filled buffer. Only
 * when both steps succeed are the lengths and the list of files read recorded.
 * ProgramConfiguration writes both buffers in 1024-byte requests and refuses until a preparation
 * has succeeded.
 */
#include "setupdata/stored_configuration.h"

#include <cstdio>
#include <cstring>

#include "link/status.h"
#include "loader/flash_map.h"
#include "loader/loader.h"
#include "os/file.h"
#include "procedure/text_file.h"

namespace pxr {

namespace {

constexpr uint8_t kTextEnd = 0xFF;
constexpr int32_t kProgramBlock = 1024;

// Reads up to capacity bytes of the file after what is already there.
int32_t ReadInto(std::FILE* file, uint8_t* buffer, int32_t capacity) {
  size_t total = 0;
  // fread may return fewer bytes than asked, so it is called again until capacity is filled or it
  // returns 0 at end of file or on error; the result counts the bytes stored from buffer onward.
  while (total < static_cast<size_t>(capacity)) {
    const size_t n = std::fread(buffer + total, 1, static_cast<size_t>(capacity) - total, file);
    if (n == 0) break;
    total += n;
  }
  return static_cast<int32_t>(total);
}

// The decimal prefix of a token, modulo 64: only its low six bits reach the entry byte, and
// 10 is a multiple of 2, so the digits can be folded in as they come, however many there are.
int DecimalPrefixLowBits(const char* token) {
  unsigned value = 0;
  for (const char* p = token; *p >= '0' && *p <= '9'; ++p) {
    // Example: "70" folds to 7, then (7 * 10 + 0) & 0x3F = 6, the same as 70 mod 64.
    value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0x3F;
  }
  return static_cast<int>(value);
}

}  // namespace

int32_t ReadWholeFile(const std::string& path, uint8_t* buffer) {
  uint64_t size = 0;
  const File file = OpenRegularFile(path, size);
  if (!file) return status::kConfigTooLarge;
  // At most kBufferSize bytes are read, so a result of exactly kBufferSize means the file may be
  // longer; PrepareConfiguration treats that as too large.
  return ReadInto(file.Get(), buffer, stored::kBufferSize);
}

const uint8_t* ReadTextLine(const uint8_t* p, const uint8_t* end, char* line) {
  while (p < end && *p <= 0x20) ++p;
  int32_t n = 0;
  // n stops at kLineSize - 1 so the NUL always fits; a longer line is left after 256 characters
  // and the caller reads the rest as the next line.
  while (p < end && n < stored::kLineSize - 1) {
    const uint8_t c = *p;
    // Bytes of 0x80 and above include the 0xFF end marker, so a line never runs on into the 0xFF
    // fill after the text.
    if (c == '\r' || c == '\n' || c >= 0x80) break;
    line[n++] = c == '\t' ? ' ' : static_cast<char>(c);
    ++p;
  }
  line[n] = '\0';
  return p;
}

const char* ReadToken(const char* p, char* token) {
  while (*p == ' ') ++p;
  int n = 0;
  // put drops characters past the 255th, but p still moves over the whole token, so a long token
  // is shortened rather than split into two.
  auto put = [&](char c) {
    if (n < stored::kTokenSize - 1) token[n++] = c;
  };
  // A quote with no closing quote runs to the end of the line; inside quotes, spaces and ';' are
  // kept.
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') put(*p++);
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != ';') put(*p++);
  }
  token[n] = '\0';
  return p;
}

std::string SiblingPath(std::string_view configurationPath, std::string_view name) {
  // Either separator counts. Example: "cfg/setup.txt" with "regs.bin" gives "cfg/regs.bin"; a path
  // with no separator, or whose only separator is its first character, gives "regs.bin" alone.
  const size_t cut = configurationPath.find_last_of("/\\");
  if (cut == std::string_view::npos || cut == 0) return std::string(name);
  std::string path(configurationPath.substr(0, cut + 1));
  path += name;
  return path;
}

int32_t BuildRegisterSection(const uint8_t* text, const std::string& configurationPath,
                             uint8_t* section,
                             std::vector<std::pair<std::string, uint64_t>>* files) {
  // The scan may cover the whole buffer; the 0xFF after the text ends it at the check after each
  // line.
  const uint8_t* end = text + stored::kBufferSize;
  const uint8_t* position = text;
  int32_t length = 0;
  // inRegs follows the latest section header: any token starting with '[' switches it, so only
  // lines after [REGS] and before the next header are read.
  bool inRegs = false;
  char line[stored::kLineSize];
  char token[stored::kTokenSize];
  while (position < end) {
    const uint8_t* stop = ReadTextLine(position, end, line);
    // A line longer than the buffer goes on as the next line; a name that runs to the cut is
    // not whole.
    const size_t lineLength = std::strlen(line);
    // cut is true when the line filled all 256 places and the byte after it would have continued
    // the line.
    const bool cut = lineLength == static_cast<size_t>(stored::kLineSize - 1) && stop < end &&
                     *stop != '\r' && *stop != '\n' && *stop < 0x80;
    if (line[0] != '\0') {
      const char* p = ReadToken(line, token);
      if (token[0] == '[') {
        inRegs = std::strcmp(token, "[REGS]") == 0;
      } else if (token[0] != '\0' && inRegs) {
        int number = 0;
        // Example: "#70 FILE $regs.bin" reads "70" as number 6, then FILE, then "$regs.bin", which
        // becomes regs.bin beside the configuration file; its entry byte is 0x86. Without the
        // prefix the number stays 0, giving 0x80.
        if (line[0] == '#') {
          p = ReadToken(line + 1, token);
          number = DecimalPrefixLowBits(token);
        } else {
          // Without the prefix the line is read again from its start, so FILE must be its first
          // token.
          p = line;
        }
        p = ReadToken(p, token);
        // Lines in [REGS] whose command is not FILE are skipped without error.
        if (std::strcmp(token, "FILE") == 0) {
          const char* after = ReadToken(p, token);
          // A name that reaches the end of a cut line may go on in the next line, so it is refused
          // rather than opening the wrong file.
          if (cut && after == line + lineLength) return status::kRegisterPath;
          const std::string path =
              token[0] == '$' ? SiblingPath(configurationPath, token + 1) : std::string(token);
          if (path.empty() || path.size() > stored::kPathMax) return status::kRegisterPath;
          uint64_t size = 0;
          const File file = OpenRegularFile(path, size);
          // The entry byte needs one free place; when the section is already full, the register
          // file is refused.
          if (!file || length >= stored::kBufferSize) return status::kRegisterPath;
          section[length++] = static_cast<uint8_t>(0x80 + (number & 0x3F));
          // The file's bytes fill at most what is left of the buffer, so the section can reach
          // exactly kBufferSize, which PrepareConfiguration rejects.
          const int32_t n = ReadInto(file.Get(), section + length, stored::kBufferSize - length);
          length += n;
          // The recorded count is the number of bytes placed in the section, which is less than
          // the file's size when the buffer cut it short.
          if (files != nullptr) files->emplace_back(path, static_cast<uint64_t>(n));
        }
      }
    }
    // Stops at the buffer end or at the 0xFF that follows the text; a byte from 0x80 to 0xFE is
    // stepped over instead.
    if (stop >= end || *stop == kTextEnd) break;
    // A byte 0x80-0xFE ends the line; step past it so the scan always makes progress. A line
    // cut at 256 characters goes on from there; CR and LF are skipped by the next line's start.
    position = *stop >= 0x80 ? stop + 1 : stop;
  }
  return length;
}

// Both buffers are kBufferSize bytes, so ProgramArea can send whole 1024-byte blocks past a length
// without leaving them.
StoredConfiguration::StoredConfiguration(pxr9::Loader& loader)
    : loader_(loader),
      configuration_(new uint8_t[stored::kBufferSize]),
      section_(new uint8_t[stored::kBufferSize]) {}

StoredConfiguration::~StoredConfiguration() = default;

int32_t StoredConfiguration::ProgramArea(uint32_t address, const uint8_t* data, int32_t length) {
  // Every request programs a full 1024-byte block, so the last one also writes the 0xFF fill after
  // length; 65536 is a multiple of 1024, so it stays inside the buffer. A length of 0 sends no
  // request.
  for (int32_t offset = 0; offset < length; offset += kProgramBlock) {
    uint32_t value = 0;
    const int32_t rc = loader_.LoaderProgramFlash(address + static_cast<uint32_t>(offset),
                                                  kProgramBlock, data + offset, value);
    // The first failing request ends the loop; blocks before it stay programmed.
    if (rc != status::kOk) return rc;
  }
  return status::kOk;
}

int32_t StoredConfiguration::PrepareConfiguration(const std::string& configurationPath) {
  // Cleared first, so a failure anywhere below leaves nothing prepared and ProgramConfiguration
  // refusing.
  configurationLength_ = -1;
  files_.clear();
  // The 0xFF fill serves both as the text end marker that BuildRegisterSection stops at and as the
  // pad programmed after the data.
  std::memset(configuration_.get(), kTextEnd, stored::kBufferSize);
  const int32_t n = ReadWholeFile(configurationPath, configuration_.get());
  // A count of kBufferSize means the file filled the buffer and left no 0xFF end marker after the
  // text.
  if (n < 0 || n >= stored::kBufferSize) return status::kConfigTooLarge;
  std::memset(section_.get(), kTextEnd, stored::kBufferSize);
  // Register files are gathered in a local list and join files_ only on success, after the
  // configuration file itself.
  std::vector<std::pair<std::string, uint64_t>> registers;
  const int32_t m =
      BuildRegisterSection(configuration_.get(), configurationPath, section_.get(), &registers);
  if (m < 0) return m;
  if (m >= stored::kBufferSize) return status::kRegisterPath;
  files_.emplace_back(configurationPath, static_cast<uint64_t>(n));
  files_.insert(files_.end(), registers.begin(), registers.end());
  configurationLength_ = n;
  sectionLength_ = m;
  return status::kOk;
}

int32_t StoredConfiguration::ProgramConfiguration() {
  // Refused until PrepareConfiguration has succeeded.
  if (configurationLength_ < 0) return status::kConfigTooLarge;
  const int32_t rc =
      ProgramArea(pxr9::flash::kConfigurationSector, configuration_.get(), configurationLength_);
  // The configuration sector goes first; a failure there leaves the register sector unwritten.
  if (rc != status::kOk) return rc;
  return ProgramArea(pxr9::flash::kRegisterSector, section_.get(), sectionLength_);
}

}  // namespace pxr
