// PXR7 firmware update and flash erase: the older model programs every data record of the
// S-record file with its own request and writes the validity marker at 0x01040000 last.
//
// Results: 0; -4003 the file cannot be opened or is not a usable image (see FirmwareFileUsable);
// -4008 the read-back of a verified update differs; otherwise the loader status of the failing
// request.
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
// record, the file holds data, every data record (with its padding) lies inside the firmware
// sectors, no two records write the same byte, no record puts anything but 0xFF into the
// marker's four bytes, the last record is a termination record (S7, S8 or S9), and nothing but
// line ends follows a Ctrl-Z. imageBytes (optional) receives the count of the records' data
// bytes, what programming writes into the flash.
bool FirmwareFileUsable(TextFile& file, uint64_t* imageBytes = nullptr);

// The read-back an update may add: after the last record and before the marker, the three
// firmware sectors are read back and compared with what the file put there (0xFF elsewhere).
struct FirmwareVerify {
  bool differed = false;
  uint32_t firstDifference = 0;  // the first address that read back otherwise, when differed
};
inline constexpr uint16_t kVerifyChunk = 1024;  // bytes per read request of the read-back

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
// With verify, a read-back that differs leaves the marker unwritten and returns -4008. The
// progress text's percentage runs over the file's bytes read; the amount handed to SetProgress
// counts the image's bytes taken for programming of those the file holds.
int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path,
                          const FlashOptions& options = {}, FlashOutcome* outcome = nullptr,
                          FirmwareVerify* verify = nullptr);
inline int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path,
                                 FirmwareVerify* verify) {
  return FlashFirmwareFile(loader, report, path, {}, nullptr, verify);
}

// Erases the six sectors from 0x01008000 on in order; the first failure ends it. No texts.
// erased (optional): how many sectors of kEraseOrder were erased.
int32_t EraseAllFlashSectors(Loader& loader, int* erased = nullptr);

}  // namespace pxr7
}  // namespace pxr
