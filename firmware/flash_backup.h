// Work on a probe's flash that both models share, driven by the model's FlashLayout: reading a
// flash region back, a backup of everything Erase may erase as a Motorola S-record file, writing
// such a backup back, and comparing the firmware sectors with a firmware file.
//
// Results: 0; -4012 the file is not a backup of this model; -4013 backup data outside the
// erasable regions; -4014 a backup of another serial number; -4015 the backup file cannot be
// written; -4003 a firmware file that cannot be read; -4008 flash differs from the file;
// otherwise the loader status of the failing request (-1206 when the user stopped the work).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/flash_layout.h"
#include "procedure/progress.h"

namespace pxr {

class FlashAccess;

inline constexpr uint16_t kFlashReadChunk = 1024;
inline constexpr int kBackupRecordBytes = 32;

// Reads [start, end) into destination in requests of 1 KiB, with progress ("Reading Flash ...").
// done and total count bytes of flash; totalBefore/grandTotal place this region in a longer run.
int32_t ReadFlashRegion(FlashAccess& flash, Reporter& report, uint32_t start, uint32_t end,
                        uint8_t* destination, uint64_t totalBefore = 0, uint64_t grandTotal = 0);

// What the header record of a backup names.
struct BackupIdentity {
  std::string serialText;
  uint16_t loaderVersion = 0;
  uint16_t firmwareVersion = 0;
  int logicVersion = -1;  // -1: the model has no logic device
  std::string date;       // "2026-12-12"; empty: today (UTC)
};

// "PXR9 backup; serial 12345678; loader 1.06; firmware 1.06; date 2026-12-12" (PXR7: "; logic
// 1.05" after the firmware).
std::string BackupHeaderText(const FlashLayout& layout, const BackupIdentity& identity);

struct BackupSummary {
  uint64_t flashBytes = 0;  // bytes read from the probe
  uint64_t dataBytes = 0;   // bytes written as data records (not 0xFF)
};

// Reads every region of the layout and writes path: an S0 record with the header text, S3
// records of the data that are not 0xFF (at most 32 bytes each, flash addresses), S7. The file
// is written as path + ".part" and renamed when complete; on any failure the partial file is
// removed and path is left as it was.
int32_t BackupFlash(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                    const BackupIdentity& identity, const std::string& path,
                    BackupSummary* summary = nullptr);

// A backup file read whole: the header text and one image per region of the layout (0xFF where
// the file has no data).
struct FlashBackup {
  std::string header;
  std::string serialText;  // from the header
  std::vector<std::vector<uint8_t>> images;
  uint64_t dataBytes = 0;
};

// Reads and checks a backup for this layout: every line a valid record, the first an S0 naming
// the layout's model as a backup, every data record inside one region. why says what is wrong.
int32_t ReadBackupFile(const std::string& path, const FlashLayout& layout, FlashBackup& out,
                       std::string& why);

// The first byte where flash and the expected content differ.
struct FlashMismatch {
  bool found = false;
  uint32_t address = 0;
  uint8_t flashByte = 0xFF;
  uint8_t expected = 0xFF;
};

// Writes a backup back: refuses (-4014, nothing touched) a backup of another serial number
// unless force; then erases the layout's sectors, programs the data with the validity marker
// last, reads every region back and compares (0xFF where the backup has no data).
int32_t RestoreFlash(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                     const FlashBackup& backup, std::string_view probeSerial, bool force,
                     FlashMismatch* mismatch = nullptr);

// ReadBackupFile, then RestoreFlash: every refusal comes before the first erase.
int32_t RestoreBackupFile(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                          const std::string& path, std::string_view probeSerial, bool force,
                          std::string& why, FlashMismatch* mismatch = nullptr);

struct VerifyResult {
  uint64_t checkedBytes = 0;
  bool markerPresent = false;
  FlashMismatch mismatch;
};

// Compares the firmware sectors with a firmware file (the validity marker's slot excepted):
// -4003 a line that is not a valid record or data outside the firmware sectors; -4008 a
// difference (result.mismatch says where).
int32_t VerifyFirmware(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                       const std::string& path, VerifyResult& result);

}  // namespace pxr
