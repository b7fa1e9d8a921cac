// The files a PXR7 Update loads, read and checked whole before anything on the probe is touched:
// Update reflashes the firmware and then the logic device, so a bad or missing JEDEC file found
// only at the logic step would come after the firmware sectors were already erased.
#pragma once

#include <cstdint>
#include <string>

namespace pxr {

class FirmwareFiles;
class UserNotice;
struct Reporter;

namespace pxr7 {

// What the Update will load: the firmware step with its file, the logic step with its version
// (found among the COPJED70 files) for a probe of that serial-number text.
struct UpdateFiles {
  bool firmware = false;
  std::string firmwarePath;  // empty: no file of that version
  bool logic = false;
  uint16_t logicVersion = 0;
  std::string serialText;
};

enum class UpdateFilesResult {
  kOk,
  kBadFirmware,  // -4003 from the firmware step: missing, or not an image that could load
  kBadLogic,     // the JEDEC reader's message was shown
};

// Reads and checks the files the steps will use, firmware first. A firmware file that cannot
// be opened leaves the status line unchanged; one that could never load sets "Firmware:
// Programming Flash ... failed!". A JEDEC file is read as the logic step reads it, with its
// texts and messages. Sends nothing to the probe.
UpdateFilesResult CheckUpdateFiles(const UpdateFiles& update, const FirmwareFiles& files,
                                   Reporter& report, UserNotice& notice);

}  // namespace pxr7
}  // namespace pxr
