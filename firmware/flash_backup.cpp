/*
 * Copies a probe's erasable flash to and from S-record backup files, and compares flash with a
 * firmware file. All access goes through FlashAccess reads and programs done in chunks, with
 * Reporter progress and a status code as the result. A backup consists of an S0 header naming the
 * model, serial and versions, then S3 records holding short windows with erased 0xFF bytes
 * trimmed, then an S7 end. ReadBackupFile rebuilds one image per layout region, prefilled with
 * 0xFF. RestoreFlash erases, programs the validity marker last and reads everything back;
 * RestoreBackupFile joins the two.
 */
#include "firmware/flash_backup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "firmware/firmware_files.h"
#include "firmware/srecord.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "loader/flash_map.h"
#include "procedure/text_file.h"

namespace pxr {

namespace {

constexpr std::string_view kReading = "Reading Flash ...";
constexpr std::string_view kErasing = "Erasing Flash ...";
constexpr std::string_view kRestoring = "Restoring Flash ...";
constexpr std::string_view kComparing = "Comparing Flash ...";
constexpr std::string_view kBackupWord = " backup";
constexpr std::string_view kSerialKey = "serial ";

// Gives the byte count of all regions, used as the total of each progress bar so that several
// regions fill one bar.
uint64_t RegionBytes(const FlashLayout& layout) {
  uint64_t total = 0;
  for (const auto& r : layout.regions) total += r.end - r.start;
  return total;
}

// One S-record line of type ('0', '3', '7') with a 2- or 4-byte address.
void AppendRecord(std::string& out, char type, uint32_t address, const uint8_t* data, int count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int addressBytes = type == '0' ? 2 : 4;
  // The length byte counts the address, data and checksum bytes. The checksum is the one's
  // complement of the low byte of the sum of the length, address and data bytes. An S7 with
  // address 0 and no data has length 5 and checksum ~5 = 0xFA, giving "S70500000000FA".
  const int length = addressBytes + count + 1;
  uint32_t sum = static_cast<uint32_t>(length);
  auto put = [&](uint8_t b) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  };
  out.push_back('S');
  out.push_back(type);
  put(static_cast<uint8_t>(length));
  for (int i = addressBytes - 1; i >= 0; --i) {
    const uint8_t b = static_cast<uint8_t>(address >> (8 * i));
    sum += b;
    put(b);
  }
  for (int i = 0; i < count; ++i) {
    sum += data[i];
    put(data[i]);
  }
  put(static_cast<uint8_t>(~sum));
  out.push_back('\n');
}

// The data records of one chunk read from address: runs of at most 32 bytes, with leading and
// trailing 0xFF left out.
uint64_t AppendDataRecords(std::string& out, uint32_t address, const uint8_t* bytes,
                           uint32_t count) {
  uint64_t data = 0;
  // Windows start at fixed offsets from the chunk start. Only bytes at a window's two ends are
  // trimmed, so a 0xFF inside a run is kept, and a window of only 0xFF writes no record.
  for (uint32_t at = 0; at < count; at += kBackupRecordBytes) {
    uint32_t first = at;
    uint32_t last = std::min<uint32_t>(at + kBackupRecordBytes, count);
    while (first < last && bytes[first] == 0xFF) ++first;
    while (last > first && bytes[last - 1] == 0xFF) --last;
    if (first == last) continue;
    AppendRecord(out, '3', address + first, bytes + first, static_cast<int>(last - first));
    data += last - first;
  }
  return data;
}

std::string TodayUtc() {
  using namespace std::chrono;
  // system_clock counts UTC, and flooring to days gives the calendar date with no time zone
  // involved.
  const year_month_day day{floor<days>(system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// The text of an S0 line (the line was checked with ParseSRecordLine).
std::string HeaderText(std::string_view line) {
  const size_t s = line.find_first_of("sS");
  // The count byte follows "S0". The two bytes after it are the address and byte number `count` is
  // the checksum, so the text is bytes 3 to count-1. A 10-character header has count 13, and the
  // loop copies bytes 3..12.
  const uint32_t count = HexByte(line[s + 2], line[s + 3]);
  std::string text;
  for (uint32_t i = 3; i < count; ++i) {  // two address bytes before, checksum after
    text.push_back(static_cast<char>(HexByte(line[s + 2 + 2 * i], line[s + 3 + 2 * i])));
  }
  return text;
}

bool IsHeaderLine(std::string_view line) {
  const size_t s = line.find_first_of("sS");
  return s != std::string_view::npos && s + 1 < line.size() && line[s + 1] == '0';
}

// The serial number a header text names ("serial X;"), or empty.
std::string SerialFromHeader(std::string_view header) {
  const size_t at = header.find(kSerialKey);
  if (at == std::string_view::npos) return {};
  std::string_view rest = header.substr(at + kSerialKey.size());
  // "PXR7 backup; serial 1234; loader 1.02" gives "1234"; with no ';' after the key, the rest of
  // the header is taken.
  return std::string(rest.substr(0, rest.find(';')));
}

bool AllErased(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

int32_t ReadFlashRegion(FlashAccess& flash, Reporter& report, uint32_t start, uint32_t end,
                        uint8_t* destination, uint64_t totalBefore, uint64_t grandTotal) {
  // A grandTotal of 0 makes the progress cover this region alone. Callers reading several regions
  // pass the bytes already read and the sum of all regions.
  if (grandTotal == 0) grandTotal = end - start;
  for (uint32_t address = start; address < end;) {
    const auto count = static_cast<uint16_t>(std::min<uint32_t>(kFlashReadChunk, end - address));
    // Each chunk lands at its offset from start in destination, which must hold end - start bytes.
    // The first failing read ends the loop with its code and leaves later bytes unwritten.
    const int32_t rc = flash.ReadFlash(address, count, destination + (address - start));
    if (rc != status::kOk) return rc;
    address += count;
    report.Progress(kReading, {totalBefore + (address - start), grandTotal});
  }
  return status::kOk;
}

std::string BackupHeaderText(const FlashLayout& layout, const BackupIdentity& identity) {
  std::string text(layout.model);
  text += kBackupWord;
  text += "; ";
  text += kSerialKey;
  text += identity.serialText;
  text += "; loader " + FormatVersion(identity.loaderVersion);
  text += "; firmware " + FormatVersion(identity.firmwareVersion);
  // A negative logicVersion leaves the logic field out.
  if (identity.logicVersion >= 0) {
    text += "; logic " + FormatVersion(static_cast<uint16_t>(identity.logicVersion));
  }
  text += "; date " + (identity.date.empty() ? TodayUtc() : identity.date);
  return text;
}

int32_t BackupFlash(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                    const BackupIdentity& identity, const std::string& path,
                    BackupSummary* summary) {
  // The data goes to path.part first, and the named file is replaced only after every record was
  // written and flushed. Every failure removes the partial file.
  const std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return status::kFileWrite;
  const auto fail = [&](int32_t rc) {
    std::fclose(out);
    std::remove(partial.c_str());
    return rc;
  };

  std::string text;
  std::string header = BackupHeaderText(layout, identity);
  // The header is cut to what one record's data can hold, so the trailing fields of a long header
  // can be lost.
  header.resize(std::min<size_t>(header.size(), kMaxRecordData));
  AppendRecord(text, '0', 0, reinterpret_cast<const uint8_t*>(header.data()),
               static_cast<int>(header.size()));

  BackupSummary sum;
  const uint64_t total = RegionBytes(layout);
  uint8_t chunk[kFlashReadChunk];
  for (const auto& region : layout.regions) {
    for (uint32_t address = region.start; address < region.end;) {
      const auto count =
          static_cast<uint16_t>(std::min<uint32_t>(kFlashReadChunk, region.end - address));
      const int32_t rc = flash.ReadFlash(address, count, chunk);
      if (rc != status::kOk) return fail(rc);
      sum.dataBytes += AppendDataRecords(text, address, chunk, count);
      address += count;
      sum.flashBytes += count;
      // Each chunk's records are written and the text cleared before the next read, so the
      // buffered text never exceeds one chunk's records, whatever the flash size.
      if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        return fail(status::kFileWrite);
      }
      text.clear();
      report.Progress(kReading, {sum.flashBytes, total});
    }
  }
  AppendRecord(text, '7', 0, nullptr, 0);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    return fail(status::kFileWrite);
  }
  if (std::fclose(out) != 0) {
    std::remove(partial.c_str());
    return status::kFileWrite;
  }
  std::remove(path.c_str());  // Windows' rename does not replace
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return status::kFileWrite;
  }
  // summary is filled only on success. flashBytes counts the bytes read; dataBytes counts those
  // that went into records.
  if (summary != nullptr) *summary = sum;
  return status::kOk;
}

int32_t ReadBackupFile(const std::string& path, const FlashLayout& layout, FlashBackup& out,
                       std::string& why) {
  TextFile file;
  if (!file.Open(path)) {
    why = "cannot open " + path;
    return status::kNotABackup;
  }
  FlashBackup backup;
  // Each region's image starts as all 0xFF, matching erased flash, so bytes a backup left out come
  // back erased.
  for (const auto& r : layout.regions) backup.images.emplace_back(r.end - r.start, 0xFF);
  bool first = true;
  int lineNumber = 0;
  int32_t result = status::kOk;
  ForEachRecordLine<FirmwareReader::kLineBufferSize>(
      file, [&](std::string_view text, int32_t n, uint32_t address, const uint8_t* data) {
        ++lineNumber;
        if (n < 0) {
          why = "line " + std::to_string(lineNumber) + " is not a valid S-record";
          result = status::kNotABackup;
          return false;
        }
        // The first record must be an S0 whose text begins with the model and " backup", e.g.
        // "PXR7 backup". Its serial is kept for the check before restoring.
        if (first) {
          first = false;
          const std::string wanted = std::string(layout.model) + std::string(kBackupWord);
          if (!IsHeaderLine(text) || HeaderText(text).rfind(wanted, 0) != 0) {
            why = "not a " + std::string(layout.model) + " backup (no \"" + wanted + "\" header)";
            result = status::kNotABackup;
            return false;
          }
          backup.header = HeaderText(text);
          backup.serialText = SerialFromHeader(backup.header);
          return true;
        }
        // Records that carry no data bytes are passed over.
        if (n == 0) return true;
        size_t index = 0;
        // A record must lie wholly inside one region; one that straddles two regions or lies
        // outside them fails the whole read. A later record overwrites an earlier one at the same
        // address.
        while (index < layout.regions.size() &&
               !layout.regions[index].Contains(address, static_cast<uint32_t>(n))) {
          ++index;
        }
        if (index == layout.regions.size()) {
          char where[96];
          std::snprintf(where, sizeof where, "data at 0x%08X (%d bytes) outside the erasable flash",
                        address, static_cast<int>(n));
          why = where;
          result = status::kBackupOutside;
          return false;
        }
        std::copy(data, data + n,
                  backup.images[index].begin() + (address - layout.regions[index].start));
        backup.dataBytes += static_cast<uint64_t>(n);
        return true;
      });
  if (result != status::kOk) return result;
  // A file with no record at all leaves first set and is refused as empty.
  if (first) {
    why = "empty file, not a " + std::string(layout.model) + " backup";
    return status::kNotABackup;
  }
  // out is replaced only when the whole file was read; on any failure it keeps its earlier
  // contents.
  out = std::move(backup);
  return status::kOk;
}

int32_t RestoreFlash(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                     const FlashBackup& backup, std::string_view probeSerial, bool force,
                     FlashMismatch* mismatch) {
  // Unless force is set, the backup must name the probe's serial. Both checks come before any
  // sector is erased.
  if (!force && backup.serialText != probeSerial) return status::kOtherProbe;
  if (backup.images.size() != layout.regions.size()) return status::kNotABackup;

  report.Status("Erasing Flash ...");
  const auto sectors = static_cast<uint32_t>(layout.sectors.size());
  // Every sector of the layout is erased in its listed order before anything is programmed. The
  // first failing erase returns its code and leaves the later sectors unerased.
  for (uint32_t i = 0; i < sectors; ++i) {
    const int32_t rc = flash.EraseSector(layout.sectors[i]);
    if (rc != status::kOk) {
      report.Status("Erasing Flash failed!");
      return rc;
    }
    report.Progress(kErasing, i + 1, sectors);
  }

  // Program everything but the validity marker, chunk by chunk, then the marker.
  report.Status("Restoring Flash ...");
  uint64_t done = 0;
  uint8_t buffer[1024];
  // Chunks are capped by both the loader's program limit and the 1024-byte buffer.
  const uint32_t step = std::min<uint32_t>(layout.maxProgramCount, sizeof buffer);
  const uint64_t total = RegionBytes(layout);
  const uint8_t* marker = nullptr;
  for (size_t r = 0; r < layout.regions.size(); ++r) {
    const FlashRegion& region = layout.regions[r];
    const std::vector<uint8_t>& image = backup.images[r];
    for (uint32_t offset = 0; offset < image.size(); offset += step) {
      const uint32_t count = std::min<uint32_t>(step, static_cast<uint32_t>(image.size()) - offset);
      const uint32_t address = region.start + offset;
      std::copy(image.begin() + offset, image.begin() + offset + count, buffer);
      // The marker bytes are set to 0xFF in the copy, and a pointer to their image bytes is kept.
      // This way the marker is programmed only after all other data, and a restore cut short
      // leaves the marker erased.
      if (layout.markerAddress >= address && layout.markerAddress < address + count) {
        marker = image.data() + (layout.markerAddress - region.start);
        std::fill_n(buffer + (layout.markerAddress - address), 4, 0xFF);
      }
      uint32_t first = 0, last = count;
      while (first < last && buffer[first] == 0xFF) ++first;
      while (last > first && buffer[last - 1] == 0xFF) --last;
      if (first < last) {
        // The trimmed range is widened to multiples of four within the chunk, and the added bytes
        // are ones trimmed as 0xFF. For example, first 5 and last 10 become 4 and 12, or 4 and
        // count when count is below 12.
        first &= ~3u;
        last = std::min<uint32_t>((last + 3) & ~3u, count);
        const int32_t rc = flash.ProgramFlash(address + first, static_cast<uint16_t>(last - first),
                                              buffer + first);
        if (rc != status::kOk) {
          report.Status("Restoring Flash failed!");
          return rc;
        }
      }
      // A chunk of only 0xFF is not programmed but still counts toward progress.
      done += count;
      report.Progress(kRestoring, {done, total});
    }
  }
  // A marker that is all 0xFF in the image is left erased rather than programmed.
  if (marker != nullptr && !AllErased(marker, 4)) {
    const int32_t rc = flash.ProgramFlash(layout.markerAddress, 4, marker);
    if (rc != status::kOk) {
      report.Status("Restoring Flash failed!");
      return rc;
    }
  }

  // Read everything back.
  report.Status("Comparing Flash ...");
  done = 0;
  for (size_t r = 0; r < layout.regions.size(); ++r) {
    const FlashRegion& region = layout.regions[r];
    const std::vector<uint8_t>& image = backup.images[r];
    // The read-back compares every byte, the marker included, so a marker that failed to program
    // fails here too. The first difference is reported with its address, the byte read and the
    // byte expected.
    for (uint32_t offset = 0; offset < image.size(); offset += kFlashReadChunk) {
      const auto count = static_cast<uint16_t>(
          std::min<uint32_t>(kFlashReadChunk, static_cast<uint32_t>(image.size()) - offset));
      const int32_t rc = flash.ReadFlash(region.start + offset, count, buffer);
      if (rc != status::kOk) {
        report.Status("Comparing Flash failed!");
        return rc;
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (buffer[i] != image[offset + i]) {
          if (mismatch != nullptr) {
            *mismatch = {true, region.start + offset + i, buffer[i], image[offset + i]};
          }
          report.Status("Comparing Flash failed!");
          return status::kIllegalData;
        }
      }
      done += count;
      report.Progress(kComparing, {done, total});
    }
  }
  report.Status("Restoring Flash passed!");
  return status::kOk;
}

int32_t RestoreBackupFile(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                          const std::string& path, std::string_view probeSerial, bool force,
                          std::string& why, FlashMismatch* mismatch) {
  FlashBackup backup;
  const int32_t rc = ReadBackupFile(path, layout, backup, why);
  if (rc != status::kOk) return rc;
  // The serial is checked here as well so that why names both serials; the check inside
  // RestoreFlash sets no text.
  if (!force && backup.serialText != probeSerial) {
    why = "backup of probe " + backup.serialText + ", not of " + std::string(probeSerial);
    return status::kOtherProbe;
  }
  return RestoreFlash(flash, layout, report, backup, probeSerial, force, mismatch);
}

int32_t VerifyFirmware(FlashAccess& flash, const FlashLayout& layout, Reporter& report,
                       const std::string& path, VerifyResult& result) {
  // result is cleared first, so after a failure it holds only what was found before it.
  result = {};
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  report.Status("Verifying ...");
  const auto fail = [&](int32_t rc) {
    report.Status("Verifying failed!");
    return rc;
  };
  // The image's bytes first, for the amount the progress shows.
  FirmwareReader reader;
  uint64_t imageBytes = 0;
  // A first pass reads the whole file without touching flash. It sums the image bytes for progress
  // and fails on any block outside the firmware region.
  int32_t rc = ForEachFirmwareBlock(file, reader, [&](uint32_t start, const uint8_t*, int32_t n) {
    imageBytes += static_cast<uint64_t>(n);
    return layout.firmware.Contains(start, static_cast<uint32_t>(n)) ? status::kOk
                                                                     : status::kInvalidFirmware;
  });
  if (rc != status::kOk) return fail(rc);
  file.Close();
  if (!file.Open(path)) return fail(status::kInvalidFirmware);

  uint8_t bytes[kBlockSize];
  rc = ForEachFirmwareBlock(file, reader, [&](uint32_t start, const uint8_t* block, int32_t n) {
    if (const int32_t read = flash.ReadFlash(start, static_cast<uint16_t>(n), bytes);
        read != status::kOk) {
      return read;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t address = start + static_cast<uint32_t>(i);
      // The subtraction is unsigned, so only the marker's own bytes are skipped. With the marker
      // at 0x1000, address 0x1000 gives 0 and is skipped, while 0x0FFF wraps to 0xFFFFFFFF and is
      // compared.
      if (address - layout.markerAddress < sizeof kValidityMarker) continue;
      if (bytes[i] != block[i]) {
        result.mismatch = {true, address, bytes[i], block[i]};
        return status::kIllegalData;
      }
    }
    result.checkedBytes += static_cast<uint64_t>(n);
    // Progress reports the file position and also the bytes checked out of the first pass's total.
    report.Progress("Verifying ...", static_cast<uint32_t>(file.Position()),
                    static_cast<uint32_t>(file.Length()), {result.checkedBytes, imageBytes});
    return status::kOk;
  });
  if (rc != status::kOk) return fail(rc);
  uint8_t marker[sizeof kValidityMarker];
  rc = flash.ReadFlash(layout.markerAddress, sizeof marker, marker);
  if (rc != status::kOk) return fail(rc);
  // A missing marker does not fail the verify; it is only recorded in markerPresent.
  result.markerPresent = std::equal(marker, marker + sizeof marker, kValidityMarker);
  report.Status("Verifying passed!");
  return status::kOk;
}

}  // namespace pxr
