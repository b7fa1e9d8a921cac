#include "firmware/pxr7_update.h"

#include <string_view>
#include <vector>

#include "firmware/image_coverage.h"
#include "firmware/srecord.h"
#include "link/status.h"
#include "loader/pxr7_loader.h"
#include "procedure/text_file.h"

namespace pxr::pxr7 {

namespace {

// A record's data padded with 0xFF to a multiple of four bytes; returns the padded count.
int32_t PadToWords(uint8_t* data, int32_t n) {
  while (n % 4 != 0) data[n++] = 0xFF;
  return n;
}

}  // namespace

bool FirmwareFileUsable(TextFile& file) {
  ImageCoverage coverage(flash::kFirmwareStart, flash::kFirmwareEnd, flash::kFirmwareStart);
  char line[flash::kLineBufferSize];
  uint8_t data[256];
  bool terminated = false;
  int32_t length = 0;
  while ((length = file.ReadLine(line, sizeof line)) > 0) {
    // Nothing may follow the termination record.
    if (terminated) return false;
    const std::string_view text(line, static_cast<size_t>(length));
    uint32_t address = 0;
    int32_t n = ParseSRecordLine(text, address, data);
    if (n < 0) return false;
    if (n == 0) {
      terminated = IsTerminationRecord(text);
      continue;
    }
    if (!coverage.Add(address, data, n)) return false;
    n = PadToWords(data, n);
    if (static_cast<uint32_t>(n) > flash::kFirmwareEnd - address) return false;
  }
  return terminated && coverage.HasData() && file.TailIsLineEnds();
}

namespace {

// Reads the firmware sectors back and compares them with the expected image.
int32_t VerifyFirmwareSectors(Loader& loader, Reporter& report, const std::vector<uint8_t>& image,
                              FirmwareVerify& verify) {
  report.Status("Firmware: Verifying Flash ...");
  const auto total = static_cast<uint32_t>(image.size());
  uint8_t chunk[kVerifyChunk];
  for (uint32_t offset = 0; offset < total; offset += kVerifyChunk) {
    const uint32_t address = flash::kFirmwareStart + offset;
    const int32_t rc = loader.LoaderReadFlash(address, kVerifyChunk, chunk);
    if (rc != status::kOk) return rc;
    for (uint32_t i = 0; i < kVerifyChunk; ++i) {
      if (chunk[i] != image[offset + i]) {
        verify.differed = true;
        verify.firstDifference = address + i;
        return status::kIllegalData;
      }
    }
    report.Progress("Firmware: Verifying Flash ... ( %u%% )", total, offset + kVerifyChunk);
  }
  return status::kOk;
}

}  // namespace

int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path,
                          FirmwareVerify* verify) {
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  if (!FirmwareFileUsable(file)) {
    report.Status("Firmware: Programming Flash ... failed!");
    return status::kInvalidFirmware;
  }
  file.Close();
  if (!file.Open(path)) return status::kInvalidFirmware;
  const uint64_t total = file.Length();
  // What the sectors should read back as, built while programming; only for a verified update.
  std::vector<uint8_t> image;
  if (verify != nullptr) image.assign(flash::kFirmwareEnd - flash::kFirmwareStart, 0xFF);

  report.Status("Firmware: Erasing Flash ...");
  for (uint32_t sector : flash::kFirmwareSectors) {
    const int32_t rc = loader.LoaderEraseSector(sector);
    if (rc != status::kOk) {
      report.Status("Firmware: Erasing Flash ... failed!");
      return rc;
    }
  }

  report.Status("Firmware: Programming Flash ...");
  int32_t result = status::kOk;
  char line[flash::kLineBufferSize];
  uint8_t data[256];
  int32_t length = 0;
  while (result == status::kOk && (length = file.ReadLine(line, sizeof line)) > 0) {
    uint32_t address = 0;
    const int32_t n =
        ParseSRecordLine(std::string_view(line, static_cast<size_t>(length)), address, data);
    if (n > 0) {
      const int32_t padded = PadToWords(data, n);
      if (!image.empty()) {
        for (int32_t i = 0; i < padded; ++i) image[address - flash::kFirmwareStart + i] &= data[i];
      }
      uint32_t out = 0;
      result = loader.LoaderProgramFlash(address, static_cast<uint16_t>(padded), data, out);
      if (result != status::kOk) report.Status("Firmware: Programming Flash ... failed!");
    } else if (n < 0) {
      result = status::kInvalidFirmware;
    }
    report.Progress("Firmware: Programming Flash ... ( %u%% )", static_cast<uint32_t>(total),
                    static_cast<uint32_t>(file.Position()));
  }

  if (result == status::kOk && verify != nullptr) {
    result = VerifyFirmwareSectors(loader, report, image, *verify);
    if (result != status::kOk) {
      report.Status("Firmware: Verifying Flash ... failed!");
      return result;
    }
  }

  if (result == status::kOk) {
    uint32_t out = 0;
    result = loader.LoaderProgramFlash(flash::kFirmwareStart, sizeof kValidityMarker,
                                       kValidityMarker, out);
    report.Status(result == status::kOk ? "Firmware: Programming Flash ... passed!"
                                        : "Firmware: Programming Flash ... failed!");
  } else {
    report.Status("Firmware: Programming Flash ... failed!");
  }
  return result;
}

int32_t EraseAllFlashSectors(Loader& loader, int* erased) {
  if (erased != nullptr) *erased = 0;
  for (uint32_t sector : flash::kEraseOrder) {
    const int32_t rc = loader.LoaderEraseSector(sector);
    if (rc != status::kOk) return rc;
    if (erased != nullptr) ++*erased;
  }
  return status::kOk;
}

}  // namespace pxr::pxr7
