#include "cli/common.h"

#include <cstdio>
#include <iostream>

#include "link/serial_port.h"
#include "link/status.h"

namespace pxr::cli {

std::string JsonString(std::string_view text, bool probeBytes) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (probeBytes && byte >= 0x7F)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(byte));
          out += buf;
        } else {
          out += c;
        }
      }
    }
  }
  return out + "\"";
}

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

}  // namespace pxr::cli
