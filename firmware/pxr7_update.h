// PXR7 firmware update and flash erase: the older model programs every data record of the
// S-record file with its own request and writes the validity marker at 0x01040000 last.
//
// Results: 0; -4003 the file cannot be opened or holds a line that is not a valid record, or a
// record outside the firmware sectors; otherwise the loader status of the failing request.
#pragma once

#include <cstdint>
#include <string>

#include "loader/flash_map.h"
#include "procedure/progress.h"

namespace pxr {

class TextFile;

namespace pxr7 {

class Loader;

namespace flash {
inline constexpr int32_t kLineBufferSize = 256;  // at most 255 characters a line
}  // namespace flash

// Reads the whole file with the line reader of the update: true when every line is a valid
// record and every data record (with its padding) lies inside the firmware sectors.
bool FirmwareFileUsable(TextFile& file);

// How the records are sent. By default every data record is one programming request. With
// gather, runs of consecutive records go in requests of up to gatherBytes (4 to 1024); when the
// probe refuses the first request that carries more than one record, that run and the rest of the
// file go record by record, with the status text kGatherRefusedText.
struct FlashOptions {
  bool gather = false;
  uint16_t gatherBytes = 1024;
};
inline constexpr const char* kGatherRefusedText =
    "Firmware: gathered requests refused, programming record by record ...";

// What a run did: programming requests sent (the marker included), and whether gathering fell
// back to one record per request.
struct FlashOutcome {
  uint32_t programRequests = 0;
  bool fellBack = false;
};

// Updates the firmware from the S-record file at path (empty: no file of that version). The
// file is checked whole before the first erase: a file that could never load erases nothing.
int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path,
                          const FlashOptions& options = {}, FlashOutcome* outcome = nullptr);

// Erases the six sectors from 0x01008000 on in order; the first failure ends it. No texts.
int32_t EraseAllFlashSectors(Loader& loader);

}  // namespace pxr7
}  // namespace pxr
