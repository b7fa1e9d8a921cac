#include "firmware/pxr7_update.h"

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
  char line[flash::kLineBufferSize];
  uint8_t data[256];
  while (file.ReadLine(line, sizeof line) > 0) {
    uint32_t address = 0;
    int32_t n = ParseSRecordLine(line, address, data);
    if (n < 0) return false;
    if (n == 0) continue;
    n = PadToWords(data, n);
    if (address < flash::kFirmwareStart || address >= flash::kFirmwareEnd ||
        static_cast<uint32_t>(n) > flash::kFirmwareEnd - address) {
      return false;
    }
  }
  return true;
}

int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path) {
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  if (!FirmwareFileUsable(file)) {
    report.Status("Firmware: Programming Flash ... failed!");
    return status::kInvalidFirmware;
  }
  file.Close();
  if (!file.Open(path)) return status::kInvalidFirmware;
  const uint64_t total = file.Length();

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
  while (result == status::kOk && file.ReadLine(line, sizeof line) > 0) {
    uint32_t address = 0;
    const int32_t n = ParseSRecordLine(line, address, data);
    if (n > 0) {
      uint32_t out = 0;
      result =
          loader.LoaderProgramFlash(address, static_cast<uint16_t>(PadToWords(data, n)), data, out);
      if (result != status::kOk) report.Status("Firmware: Programming Flash ... failed!");
    } else if (n < 0) {
      result = status::kInvalidFirmware;
    }
    report.Progress("Firmware: Programming Flash ... ( %u%% )", static_cast<uint32_t>(total),
                    static_cast<uint32_t>(file.Position()));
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

int32_t EraseAllFlashSectors(Loader& loader) {
  for (uint32_t sector : flash::kEraseOrder) {
    const int32_t rc = loader.LoaderEraseSector(sector);
    if (rc != status::kOk) return rc;
  }
  return status::kOk;
}

}  // namespace pxr::pxr7
