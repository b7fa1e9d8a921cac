#include "firmware/update.h"

#include <cstring>

#include "firmware/image_coverage.h"
#include "firmware/srecord.h"
#include "link/byte_order.h"
#include "link/status.h"
#include "loader/loader.h"
#include "procedure/text_file.h"

namespace pxr::pxr9 {

bool ImageHeaderValid(const uint8_t* header) {
  uint32_t flashAddress, targetAddress, words;
  uint16_t kind;
  GetU32BE(header + 4, flashAddress);
  GetU32BE(header + 8, targetAddress);
  GetU32BE(header + 12, words);
  GetU16BE(header + 26, kind);
  // Unsigned 32-bit sums, as the loader computes them.
  const uint32_t bytes = 4u * words;
  return flashAddress >= flash::kFirmwareStart && flashAddress + bytes <= flash::kFlashEnd &&
         targetAddress >= flash::kTargetStart && targetAddress + bytes <= flash::kTargetEnd &&
         kind == 1;
}

bool FirmwareFileUsable(TextFile& file, FirmwareReader& reader) {
  uint8_t header[flash::kImageHeaderBytes];
  std::memset(header, 0xFF, sizeof header);
  uint64_t dataEnd = 0;
  uint8_t block[kBlockSize];
  ImageCoverage coverage(flash::kFirmwareStart, flash::kFirmwareEnd, flash::kFirmwareStart);
  reader.ClearPending();
  for (;;) {
    uint32_t start = 0;
    const int32_t n = reader.ReadFirmwareBlock(file, block, start);
    if (n < 0) return false;
    if (n == 0) break;
    if (!coverage.Add(start, block, n)) return false;
    const uint32_t padded = (static_cast<uint32_t>(n) + 3u) & ~3u;
    if (start < flash::kFirmwareStart || start >= flash::kFirmwareEnd ||
        padded > flash::kFirmwareEnd - start) {
      return false;
    }
    // The header as the flash will hold it: programming only clears bits.
    for (int32_t i = 0; i < n && start + i < flash::kFirmwareStart + flash::kImageHeaderBytes;
         ++i) {
      header[start + i - flash::kFirmwareStart] &= block[i];
    }
    if (start + static_cast<uint64_t>(n) > dataEnd) dataEnd = start + static_cast<uint64_t>(n);
  }
  if (!ImageHeaderValid(header)) return false;
  uint32_t flashAddress = 0, words = 0;
  GetU32BE(header + 4, flashAddress);
  GetU32BE(header + 12, words);
  return dataEnd >= flashAddress + 4ull * words;
}

int32_t EraseFirmwareArea(Loader& loader, Reporter& report) {
  int32_t result = status::kOk;
  for (uint32_t i = 0; i < flash::kFirmwareSectors; ++i) {
    if (result == status::kOk) {
      result = loader.LoaderEraseSector(flash::kFirmwareStart + i * flash::kSector64K);
    }
    report.Progress("Erasing Firmware ... ( %u%% )", flash::kFirmwareSectors, i + 1);
  }
  return result;
}

int32_t UpdateFirmware(Loader& loader, Reporter& report, FirmwareReader& reader,
                       const std::string& path) {
  StatusLine& status = report.status;
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  const uint64_t length = file.Length();
  if (length < flash::kMinFirmwareFileBytes || length > flash::kMaxFirmwareFileBytes ||
      !FirmwareFileUsable(file, reader)) {
    status.SetStatusText("Invalid Firmware File!");
    return status::kInvalidFirmware;
  }
  // The checked file is read again for programming.
  file.Close();
  if (!file.Open(path)) return status::kInvalidFirmware;

  status.SetStatusText("Erasing Firmware ...");
  int32_t rc = EraseFirmwareArea(loader, report);
  if (rc != status::kOk) {
    status.SetStatusText("Erasing Firmware ... failed!");
    return rc;
  }

  status.SetStatusText("Programming Firmware ...");
  reader.ClearPending();
  uint8_t block[kBlockSize];
  // The last programmed block doubles as the header buffer, as a failed read leaves it.
  for (;;) {
    uint32_t start = 0;
    const int32_t n = reader.ReadFirmwareBlock(file, block, start);
    if (n < 0) {
      status.SetStatusText("Invalid Firmware File!");
      return status::kInvalidFirmware;
    }
    if (n == 0) break;
    int32_t padded = n;
    while (padded % 4 != 0) block[padded++] = 0xFF;
    uint32_t value = 0;
    rc = loader.LoaderProgramFlash(start, static_cast<uint16_t>(padded), block, value);
    if (rc != status::kOk) status.SetStatusText("Firmware: Programming Flash ... failed!");
    report.Progress("Firmware: Programming Flash ... ( %u%% )", static_cast<uint32_t>(length),
                    static_cast<uint32_t>(file.Position()));
    if (rc != status::kOk) {
      status.SetStatusText("Programming Firmware ... failed!");
      return rc;
    }
  }

  // A failed read of the header ends the update with the read's status, rather than checking
  // whatever the buffer still held.
  uint8_t header[flash::kImageHeaderBytes];
  rc = loader.LoaderReadFlash(flash::kFirmwareStart, flash::kImageHeaderBytes, header);
  if (rc != status::kOk) {
    status.SetStatusText("Programming Firmware ... failed!");
    return rc;
  }
  if (!ImageHeaderValid(header)) {
    status.SetStatusText("Invalid Firmware File!");
    return status::kInvalidFirmware;
  }

  uint32_t value = 0;
  rc = loader.LoaderProgramFlash(flash::kFirmwareStart, sizeof kValidityMarker, kValidityMarker,
                                 value);
  status.SetStatusText(rc == status::kOk ? "Programming Firmware ... passed!"
                                         : "Programming Firmware ... failed!");
  return rc;
}

}  // namespace pxr::pxr9
