/*
 * Carries out the PXR9 firmware update. The S-record file is read twice. First, FirmwareFileUsable
 * passes every block through ImageCoverage and builds the image header the flash will hold. Then,
 * after the file is reopened and the firmware area erased, UpdateFirmware programs each block
 * padded with 0xFF to a multiple of four bytes. It then reads the header back from the flash and
 * checks it. Only after that check does it program kValidityMarker at the area's start.
 */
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
  GetU32BE(header + flash::kHeaderFlashAddress, flashAddress);
  GetU32BE(header + flash::kHeaderTargetAddress, targetAddress);
  GetU32BE(header + flash::kHeaderWordCount, words);
  GetU16BE(header + flash::kHeaderKind, kind);
  // Unsigned 32-bit sums, as the loader computes them.
  const uint32_t bytes = 4u * words;
  return flashAddress >= flash::kFirmwareStart && flashAddress + bytes <= flash::kFlashEnd &&
         targetAddress >= flash::kTargetStart && targetAddress + bytes <= flash::kTargetEnd &&
         kind == 1;
}

bool FirmwareFileUsable(TextFile& file, uint64_t* imageBytes) {
  uint8_t header[flash::kImageHeaderBytes];
  std::memset(header, 0xFF, sizeof header);
  uint64_t dataEnd = 0;
  uint64_t bytes = 0;
  ImageCoverage coverage(flash::kFirmwareStart, flash::kFirmwareEnd, flash::kFirmwareStart);
  FirmwareReader reader;
  const int32_t rc =
      ForEachFirmwareBlock(file, reader, [&](uint32_t start, const uint8_t* block, int32_t n) {
        if (!coverage.Add(start, block, n)) return status::kInvalidFirmware;
        // The block rounded up to whole words, as programming pads it: n = 13 gives 16.
        const uint32_t padded = (static_cast<uint32_t>(n) + 3u) & ~3u;
        // The padded block must end by kFirmwareEnd. For example, 13 bytes starting 14 bytes
        // before the end pad to 16 and are refused.
        if (padded > flash::kFirmwareEnd - start) return status::kInvalidFirmware;
        // The header as the flash will hold it: programming only clears bits.
        for (int32_t i = 0; i < n && start + i < flash::kFirmwareStart + flash::kImageHeaderBytes;
             ++i) {
          // Header bytes the file never writes stay 0xFF, like erased flash. Bytes it does write
          // replace them.
          header[start + i - flash::kFirmwareStart] &= block[i];
        }
        const uint64_t end = start + static_cast<uint64_t>(n);
        if (end > dataEnd) dataEnd = end;
        bytes += static_cast<uint64_t>(n);
        return status::kOk;
      });
  if (rc != status::kOk || !ImageHeaderValid(header)) return false;
  uint32_t flashAddress = 0, words = 0;
  GetU32BE(header + flash::kHeaderFlashAddress, flashAddress);
  GetU32BE(header + flash::kHeaderWordCount, words);
  // Computed in 64 bits, so the declared end cannot wrap. For example, a word count of 0x100 needs
  // data up to flashAddress + 1024.
  if (dataEnd < flashAddress + 4ull * words) return false;
  if (imageBytes != nullptr) *imageBytes = bytes;
  return true;
}

// After a failure no further sector is erased, but progress is still reported for each sector, so
// the bar reaches its end. The first failing status is returned.
int32_t EraseFirmwareArea(Loader& loader, Reporter& report) {
  int32_t result = status::kOk;
  for (uint32_t i = 0; i < flash::kFirmwareSectors; ++i) {
    if (result == status::kOk) {
      result = loader.LoaderEraseSector(flash::kFirmwareStart + i * flash::kSector64K);
    }
    report.Progress("Erasing Firmware ...", i + 1, flash::kFirmwareSectors);
  }
  return result;
}

int32_t UpdateFirmware(Loader& loader, Reporter& report, const std::string& path) {
  StatusLine& status = report.status;
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  const uint64_t length = file.Length();
  uint64_t imageBytes = 0;
  // The cheap size checks come first. FirmwareFileUsable reads the file to its end, which is why
  // it is reopened below.
  if (length < flash::kMinFirmwareFileBytes || length > flash::kMaxFirmwareFileBytes ||
      !FirmwareFileUsable(file, &imageBytes)) {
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
  FirmwareReader reader;
  uint64_t programmed = 0;
  bool programFailed = false;
  rc = ForEachFirmwareBlock(file, reader, [&](uint32_t start, uint8_t* block, int32_t n) {
    int32_t padded = n;
    while (padded % 4 != 0) block[padded++] = 0xFF;
    uint32_t value = 0;
    const int32_t result =
        loader.LoaderProgramFlash(start, static_cast<uint16_t>(padded), block, value);
    if (result != status::kOk) status.SetStatusText("Firmware: Programming Flash ... failed!");
    programmed += static_cast<uint64_t>(n);
    // The text's percentage follows the file position. The amount counts data bytes against the
    // total that FirmwareFileUsable reported.
    report.Progress("Firmware: Programming Flash ...", static_cast<uint32_t>(file.Position()),
                    static_cast<uint32_t>(length), {programmed, imageBytes});
    if (result != status::kOk) {
      status.SetStatusText("Programming Firmware ... failed!");
      programFailed = true;
    }
    return result;
  });
  if (rc != status::kOk) {
    // A status that did not come from a programming request came from the reader, meaning a bad
    // line.
    if (!programFailed) status.SetStatusText("Invalid Firmware File!");
    return rc;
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
  // Programmed only once every block is in and the header read back passed. An update that stops
  // earlier leaves these bytes as the erase left them.
  rc = loader.LoaderProgramFlash(flash::kFirmwareStart, sizeof kValidityMarker, kValidityMarker,
                                 value);
  status.SetStatusText(rc == status::kOk ? "Programming Firmware ... passed!"
                                         : "Programming Firmware ... failed!");
  return rc;
}

}  // namespace pxr::pxr9
