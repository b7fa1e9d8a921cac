// What the command-line tools of both probe models share: exit statuses, the yes/no
// question, and the texts that name a failure's cause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pxr {
class SerialPort;
}

namespace pxr::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoConnection = 3;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C

// The path, or "none" when there is no file.
inline std::string OrNone(const std::string& path) {
  return path.empty() ? "none" : path;
}

// A flash address as the tools print it: "0x01008000".
std::string HexAddress(uint32_t address);

// Asks on standard error and reads the answer from standard input; true for yes.
bool AskYesNo(const char* question);

// Why a serial port could not be opened, from the port's last error.
std::string PortFailure(const SerialPort& port);

// A failure of the probe link or the loader in words, for the channel text given.
std::string ProbeFailure(int32_t status, const std::string& channel);

// True for a dotted quad: four decimal parts of 1 to 3 digits, each 0 to 255, nothing else.
bool IsDottedQuad(std::string_view text);

// The candidate closest to word (edit distance), or empty when none is close.
std::string Closest(std::string_view word, const std::vector<std::string>& candidates);

// A usage message for what CLI11 refused, in the words a user can act on: an unknown command
// with the closest one, an option that belongs before the command. Empty: CLI11's own.
std::string ExplainParseError(const std::string& tool, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& commands,
                              const std::vector<std::string>& globalOptions,
                              const std::vector<std::string>& globalFlags);

// Why a serial port name cannot be right ("ttyUSB0" for "/dev/ttyUSB0"), or empty.
std::string PortNameProblem(std::string_view port);

// The tool's version line: "pxr9tool 1.06 (MPC85xx)".
std::string VersionLine(std::string_view tool, std::string_view target);

}  // namespace pxr::cli
