// Firmware update: erase the firmware area, program the S-record image in blocks, check the
// image header read back, and write the validity marker last.
//
// Results: 0; -4003 file missing, shorter than 100000 bytes or larger than the area could hold,
// with a bad line, a record outside the firmware area, a header that fails its checks, or data
// that end before the image the header declares; otherwise the loader status of the failing
// request. The file is checked whole before the first erase: a file that could never load
// erases nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loader/flash_map.h"
#include "procedure/progress.h"

namespace pxr {

class TextFile;

namespace pxr9 {

class Loader;

namespace flash {
inline constexpr uint32_t kMinFirmwareFileBytes = 100000;
// No S-record file that fits the 1 MiB area is larger: a record carries at least one data
// byte in at most 18 characters (S3 with a one-byte record and CR LF), plus room for header
// records.
inline constexpr uint64_t kMaxFirmwareFileBytes = 19ull << 20;
inline constexpr uint32_t kImageHeaderBytes = 32;
// The image header's fields (big-endian), by their byte offset; the loader image's header holds
// its word count at the same place.
inline constexpr uint32_t kHeaderFlashAddress = 4;
inline constexpr uint32_t kHeaderTargetAddress = 8;
inline constexpr uint32_t kHeaderWordCount = 12;
inline constexpr uint32_t kHeaderKind = 26;
}  // namespace flash

// True when a 32-byte image header passes the checks made after programming.
bool ImageHeaderValid(const uint8_t* header);

// Reads the whole file with the update's block reader: true when every line is a valid record,
// every block (with its padding) lies in the firmware area, no two records write the same byte,
// no record puts anything but 0xFF into the marker's four bytes, the image header built from the
// file's own bytes passes its checks, and the file's data reach the end of the image it
// declares (flash address + 4 x word count). imageBytes (optional) receives the count of the
// records' data bytes, what programming writes into the flash.
bool FirmwareFileUsable(TextFile& file, uint64_t* imageBytes = nullptr);

// Erases the sixteen 64 KiB sectors of the firmware area with progress. 0 or the first failure.
int32_t EraseFirmwareArea(Loader& loader, Reporter& report);

// Updates the firmware from the S-record file at path (empty: no such version). The progress
// text's percentage runs over the file's bytes read; the amount handed to SetProgress counts the
// image's bytes programmed of those the file holds.
int32_t UpdateFirmware(Loader& loader, Reporter& report, const std::string& path);

}  // namespace pxr9
}  // namespace pxr
