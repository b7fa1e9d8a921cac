// What the command-line tools of both probe models share: exit statuses, JSON strings, the
// yes/no question, and the texts that name a failure's cause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pxr {
class SerialPort;
}

namespace pxr::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoConnection = 3;

// A JSON string. probeBytes: the text is bytes from the probe, not UTF-8: control bytes and bytes
// 0x7F and above are written as the characters of the same code, so the output is always valid
// JSON in UTF-8. Otherwise the text is the user's or ours and passes as it is.
std::string JsonString(std::string_view text, bool probeBytes = false);

// Asks on standard error and reads the answer from standard input; true for yes.
bool AskYesNo(const char* question);

// Why a serial port could not be opened, from the port's last error.
std::string PortFailure(const SerialPort& port);

// A failure of the probe link or the loader in words, for the channel text given.
std::string ProbeFailure(int32_t status, const std::string& channel);

}  // namespace pxr::cli
