/*
 * Maps every status code declared in status.h to a short English text. Any other value, a positive
 * reply length included, gets "unknown status".
 */
#include "link/status.h"

namespace pxr {

// Because the case labels are distinct constants, a duplicate value fails to compile. A new code
// that is not given a case here still compiles and reads "unknown status". The returned texts are
// string literals, so callers may keep the pointers.
const char* StatusText(int32_t code) {
  switch (code) {
    case status::kOk:
      return "success";
    case status::kSerialConfig:
      return "serial port could not be opened or configured";
    case status::kSerialTimeout:
      return "no byte from the serial port within the wait";
    case status::kSerialPortFailed:
      return "serial port error state could not be cleared";
    case status::kSerialBadEscape:
      return "malformed serial frame (bad DLE sequence)";
    case status::kSerialChecksum:
      return "serial frame checksum mismatch";
    case status::kSerialOverflow:
      return "serial frame longer than the receive buffer";
    case status::kSerialWrite:
      return "serial write failed";
    case status::kNetFailed:
      return "network socket operation failed";
    case status::kNetTimeout:
      return "no datagram within the wait";
    // The serial-channel and PXR7 variants share their texts, so the text alone cannot tell -1201
    // from -3001 or -1203 from -3003. Print the number alongside it.
    case status::kNoAnswer:
      return "no answer from the probe";
    case status::kInvalidArgument:
      return "invalid argument";
    case status::kNotOpen:
      return "link not open";
    case status::kReplyTooLong:
      return "reply longer than the reply buffer";
    case status::kUnexpectedReply:
      return "unexpected reply";
    case status::kCancelled:
      return "stopped by the user";
    case status::kNoAnswer7:
      return "no answer from the probe";
    case status::kRequestTooLong7:
      return "request too long";
    case status::kNotOpen7:
      return "link not open";
    case status::kReplyTooLong7:
      return "reply longer than the reply buffer";
    // -4005 is the PXR7's reply-check code, even though it lies in the loader series.
    case status::kUnexpectedReply7:
      return "unexpected reply";
    case status::kInvalidFirmware:
      return "invalid firmware file";
    case status::kLoaderRestart:
      return "loader asked for a restart";
    case status::kEraseFailed:
      return "sector erase failed";
    case status::kProgramFailed:
      return "flash programming failed";
    case status::kIllegalData:
      return "flash holds other data than expected";
    case status::kConfigTooLarge:
      return "configuration file cannot be opened or is too large";
    case status::kRegisterPath:
      return "register file unusable";
    case status::kNotABackup:
      return "not a flash backup of this probe model";
    case status::kBackupOutside:
      return "backup holds data outside the erasable flash";
    case status::kOtherProbe:
      return "backup of another probe";
    case status::kFileWrite:
      return "file cannot be written";
    // Codes that no case covers, including unknown negatives, end here.
    default:
      return "unknown status";
  }
}

}  // namespace pxr
