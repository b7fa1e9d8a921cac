// Logic programming of the PXR7: the UES label, the procedures on the logic requests, and the
// logic update sequence. Each procedure returns true on success and false after it has shown
// its own message; the wait cursor has ended before any message is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logic/jedec.h"
#include "logic/logic_requests.h"

namespace pxr {

class FirmwareFiles;
class UserNotice;
struct Reporter;

namespace pxr7 {

inline constexpr char kCommunicationFailed[] = "Communication with PXR failed!";
inline constexpr char kJedecBaseName[] = "COPJED70";
inline constexpr char kJedecBaseNameC[] = "COPJED71";

// "B6001E" "7" and the version as three digits ("000" for 0 and above 255).
std::string UesLabel(uint16_t version);
// The label as 15 bytes (zero-filled, cut after 15), each as 8 characters "0"/"1", MSB first.
std::string UesBits(std::string_view label);
// The JEDEC base name for a probe: COPJED71 for a 10-character serial number ending in "C".
const char* JedecBaseName(std::string_view serialText);

class LogicProgrammer {
 public:
  LogicProgrammer(Loader& loader, Reporter& report, UserNotice& notice)
      : requests_(loader), report_(report), notice_(notice) {}

  bool EnterLogicMode();
  bool LeaveLogicMode();
  bool CheckLogicDevice();
  bool EraseLogic();
  // Writes the 134 fuse rows with progress.
  bool ProgramLogic(const FuseMap& fuseMap);
  // Reads the 134 rows back; stops at the first row that differs.
  bool VerifyLogic(const FuseMap& fuseMap);
  // Writes the UES of the label and reads it back. The UES carries the logic version the probe
  // reports, so it is written only after the fuse map verified: a device whose rows failed
  // reports no version and the next update programs it again.
  bool StoreUes(std::string_view label);
  // The logic update: the JEDEC file of newestLogicVersion (found among the COPJED70 files)
  // read whole, then enter, check, erase, program the rows, verify them, store the UES; the
  // mode is switched off always.
  bool UpdateLogic(uint16_t newestLogicVersion, std::string_view serialText,
                   const FirmwareFiles& files);
  // Erase's logic part: enter, check, erase; the mode is switched off always.
  bool EraseLogicDevice();

 private:
  // One request under the wait cursor; false after the communication message.
  template <class Request>
  bool Run(Request request);

  LogicRequests requests_;
  Reporter& report_;
  UserNotice& notice_;
};

}  // namespace pxr7
}  // namespace pxr
