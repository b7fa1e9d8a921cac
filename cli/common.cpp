/*
 * Small helpers for the command-line tools. They format flash addresses and version lines, ask a
 * yes/no question, and turn serial-port and probe status codes into causes a user can read. They
 * also check user input: port names, dotted quads, and command-line words that are misplaced or
 * misspelled. None of them keeps state; ExplainParseError calls Closest to suggest a command.
 */
#include "cli/common.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "link/serial_port.h"
#include "link/status.h"

namespace pxr::cli {

// Eight zero-padded uppercase hex digits: 0x8000 gives "0x00008000", ten characters, so the
// 16-byte buffer always holds it.
std::string HexAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

// Only an exact "y", "Y", "yes" or "Yes" counts as yes; "YES", "y " with a trailing space, an
// empty line and end of input are all no.
bool AskYesNo(const char* question) {
  std::fprintf(stderr, "%s [y/N] ", question);
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

std::string PortFailure(const SerialPort& port) {
  const std::string device = port.LastDevice();
  switch (port.LastError()) {
    case PortError::kNotFound:
      return "serial port " + device + " not found";
    case PortError::kBusy:
      return "serial port " + device + " is busy (another program is using it)";
    case PortError::kAccessDenied:
      return "permission denied on " + device +
             ": join the dialout group (sudo usermod -aG dialout $USER, then log in again) "
             "or install the udev rule from the README";
    case PortError::kNotATerminal:
      return device + " is not a serial port";
    default:
      return "serial port " + device + " cannot be opened or configured";
  }
}

// The two no-answer codes and both timeouts share one sentence; a code not listed is shown through
// StatusText.
std::string ProbeFailure(int32_t rc, const std::string& channel) {
  switch (rc) {
    case status::kNoAnswer:
    case status::kNoAnswer7:
    case status::kSerialTimeout:
    case status::kNetTimeout:
      return "no answer from the probe on " + channel +
             " (is it powered, cabled and running its loader?)";
    case status::kNetFailed:
      return "network error talking to the probe on " + channel;
    case status::kUnexpectedReply:
    case status::kUnexpectedReply7:
      return "the probe sent an unexpected reply";
    case status::kLoaderRestart:
      return "the probe's loader asked to be contacted again";
    case status::kEraseFailed:
      return "the probe could not erase a flash sector";
    case status::kProgramFailed:
      return "the probe could not program its flash";
    default:
      return std::string("the probe link failed (") + StatusText(rc) + ")";
  }
}

bool IsDottedQuad(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    int digits = 0, value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (parts == 4) return i == text.size();
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
  return false;
}

std::string Closest(std::string_view word, const std::vector<std::string>& candidates) {
  // Levenshtein distance kept in one row: diagonal saves the previous row's value at j-1 before
  // row[j] is overwritten.
  const auto distance = [](std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  std::string best;
  size_t bestDistance = 3;  // more than two edits away is no suggestion
  for (const auto& c : candidates) {
    const size_t d = distance(word, c);
    // Ties keep the earlier candidate. A candidate that starts with word wins while nothing is
    // chosen, at any distance: "up" against {"update", "erase"} gives "update" at distance 4.
    if (d < bestDistance || (c.rfind(word, 0) == 0 && !word.empty() && best.empty())) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

// A global option written after a command is reported, matched on its text before '=', so
// "--port=X" counts as "--port". Without any command, the first bare word that is no option's
// value is reported. For "--port /dev/ttyS0 updat", the device is skipped because "--port" is no
// flag and has no '='.
std::string ExplainParseError(const std::string& tool, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& commands,
                              const std::vector<std::string>& globalOptions,
                              const std::vector<std::string>& globalFlags) {
  bool commandSeen = false;
  for (const auto& argument : arguments) {
    const bool isCommand = std::find(commands.begin(), commands.end(), argument) != commands.end();
    const std::string name = argument.substr(0, argument.find('='));
    if (commandSeen &&
        std::find(globalOptions.begin(), globalOptions.end(), name) != globalOptions.end()) {
      return "the option " + name + " belongs before the command (" + tool + " " + name +
             " ... COMMAND)";
    }
    commandSeen = commandSeen || isCommand;
  }
  if (!commandSeen) {
    for (size_t i = 0; i < arguments.size(); ++i) {
      const std::string& a = arguments[i];
      const bool previousTakesValue =
          i > 0 && arguments[i - 1].rfind("--", 0) == 0 &&
          arguments[i - 1].find('=') == std::string::npos &&
          std::find(globalFlags.begin(), globalFlags.end(), arguments[i - 1]) == globalFlags.end();
      if (a.empty() || a[0] == '-' || previousTakesValue) continue;
      const std::string closest = Closest(a, commands);
      return "unknown command '" + a + "'" +
             (closest.empty() ? std::string() : " (did you mean '" + closest + "'?)");
    }
  }
  return {};
}

// Names starting with "COM" or "\\.\COM" and absolute paths pass; port[0] is read only after the
// empty check.
std::string PortNameProblem(std::string_view port) {
  if (port.empty()) return "--port needs a port name";
  if (port.find_first_of(" \t") != std::string_view::npos) {
    return "a port name cannot contain spaces: " + std::string(port);
  }
  const bool com = port.rfind("COM", 0) == 0 || port.rfind("\\\\.\\COM", 0) == 0;
  if (!com && port[0] != '/') {
    return "unknown port name " + std::string(port) + " (did you mean /dev/" + std::string(port) +
           "?)";
  }
  return {};
}

std::string VersionLine(std::string_view tool, std::string_view target) {
  return std::string(tool) + " " + PXR_VERSION + " (" + std::string(target) + ")";
}

}  // namespace pxr::cli
