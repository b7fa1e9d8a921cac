/*
 * Programs a PXR7 firmware file through the loader. FirmwareFileUsable checks the whole file
 * first. FlashFirmwareFile then reopens it, erases the firmware sectors and feeds each data record
 * to RecordSender. When asked, it reads the sectors back against an image built from the records,
 * and only then writes the validity marker at the firmware start. RecordSender programs records
 * singly or gathers consecutive ones into one request, and the first refused gathered request
 * turns gathering off for the sender's lifetime.
 */
#include "firmware/pxr7_update.h"

#include <algorithm>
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
  // For example, n = 5 sets data[5..7] to 0xFF and returns 8. The buffer needs three spare bytes
  // past n.
  return n;
}

}  // namespace

bool FirmwareFileUsable(TextFile& file, uint64_t* imageBytes) {
  // The marker sits at the firmware start, so any record putting non-0xFF bytes there is refused;
  // FlashFirmwareFile writes those bytes last.
  ImageCoverage coverage(flash::kFirmwareStart, flash::kFirmwareEnd, flash::kFirmwareStart);
  bool terminated = false;
  uint64_t bytes = 0;
  const bool read = ForEachRecordLine<flash::kLineBufferSize>(
      file, [&](std::string_view text, int32_t n, uint32_t address, uint8_t* data) {
        // Nothing may follow the termination record.
        if (terminated || n < 0) return false;
        if (n == 0) {
          terminated = IsTerminationRecord(text);
          return true;
        }
        if (!coverage.Add(address, data, n)) return false;
        bytes += static_cast<uint64_t>(n);
        // The padded length must also fit. A 5-byte record ending exactly at kFirmwareEnd passes
        // coverage but pads to 8 and is refused.
        return static_cast<uint32_t>(PadToWords(data, n)) <= flash::kFirmwareEnd - address;
      });
  // A usable file has every line valid, a termination record, at least one data byte, and nothing
  // but line ends after its last line.
  if (!read || !terminated || !coverage.HasData() || !file.TailIsLineEnds()) return false;
  if (imageBytes != nullptr) *imageBytes = bytes;
  return true;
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
    report.Progress("Firmware: Verifying Flash ...", offset + kVerifyChunk, total);
  }
  return status::kOk;
}

// Records on their way to the probe: one request per record, or runs of consecutive records
// gathered into one request (1024 bytes at most) until the probe refuses the first gathered one.
class RecordSender {
 public:
  // The gather limit is clamped to the range 4 to 1024 bytes.
  RecordSender(Loader& loader, const FlashOptions& options, Reporter& report, FlashOutcome& outcome)
      : loader_(loader), report_(report), outcome_(outcome), gather_(options.gather) {
    limit_ = options.gatherBytes < 4 ? 4 : options.gatherBytes;
    if (limit_ > kMaxRun) limit_ = kMaxRun;
  }

  // Takes one data record (n bytes, unpadded; data holds 256 bytes).
  int32_t Add(uint32_t address, const uint8_t* data, int32_t n) {
    if (!gather_) return ProgramOne(address, data, n);
    // A record joins the run only when it starts right where the run ends and fits the limit.
    // Otherwise the run is sent and this record starts a new one.
    if (length_ > 0 && address == start_ + static_cast<uint32_t>(length_) &&
        length_ + n <= limit_ && records_ < kMaxRecords) {
      Append(data, n);
      return status::kOk;
    }
    const int32_t rc = Flush();
    if (rc != status::kOk) return rc;
    start_ = address;
    Append(data, n);
    return status::kOk;
  }

  // Sends the run gathered so far.
  int32_t Flush() {
    if (length_ == 0) return status::kOk;
    const int32_t length = length_;
    const int records = records_;
    // The run is cleared before sending, so after a failure the next Add starts empty.
    length_ = 0;
    records_ = 0;
    // A lone record goes as its own request and does not count as the first gathered one.
    if (records == 1) return ProgramOne(start_, run_, length);
    uint8_t padded[kMaxRun + 4];
    std::copy(run_, run_ + length, padded);
    const int32_t count = PadToWords(padded, length);
    uint32_t out = 0;
    ++outcome_.programRequests;
    const int32_t rc =
        loader_.LoaderProgramFlash(start_, static_cast<uint16_t>(count), padded, out);
    // Only the first gathered request may fall back; any later refusal is returned as is.
    const bool first = !gatheredOnce_;
    gatheredOnce_ = true;
    if (rc == status::kOk || !first) return rc;
    // The probe takes no gathered request: this run and the rest, record by record.
    gather_ = false;
    outcome_.fellBack = true;
    report_.Status(kGatherRefusedText);
    for (int i = 0; i < records; ++i) {
      // bounds_ holds each record's offset in the run. With {0, 16, 48} and length 64, the records
      // resend as 16, 32 and 16 bytes.
      const int32_t at = bounds_[i];
      const int32_t end = i + 1 < records ? bounds_[i + 1] : length;
      const int32_t result = ProgramOne(start_ + static_cast<uint32_t>(at), run_ + at, end - at);
      if (result != status::kOk) return result;
    }
    return status::kOk;
  }

 private:
  static constexpr int32_t kMaxRun = 1024;
  static constexpr int kMaxRecords = kMaxRun;

  void Append(const uint8_t* data, int32_t n) {
    bounds_[records_++] = length_;
    std::copy(data, data + n, run_ + length_);
    length_ += n;
  }

  int32_t ProgramOne(uint32_t address, const uint8_t* data, int32_t n) {
    // Records hold at most 256 bytes, plus room for padding.
    uint8_t padded[256 + 4];
    std::copy(data, data + n, padded);
    uint32_t out = 0;
    ++outcome_.programRequests;
    return loader_.LoaderProgramFlash(address, static_cast<uint16_t>(PadToWords(padded, n)), padded,
                                      out);
  }

  Loader& loader_;
  Reporter& report_;
  FlashOutcome& outcome_;
  bool gather_;
  bool gatheredOnce_ = false;
  int32_t limit_ = kMaxRun;
  uint32_t start_ = 0;
  int32_t length_ = 0;
  int records_ = 0;
  uint8_t run_[kMaxRun] = {};
  int32_t bounds_[kMaxRecords] = {};
};

}  // namespace

int32_t FlashFirmwareFile(Loader& loader, Reporter& report, const std::string& path,
                          const FlashOptions& options, FlashOutcome* outcome,
                          FirmwareVerify* verify) {
  FlashOutcome done;
  if (outcome == nullptr) outcome = &done;
  *outcome = {};
  TextFile file;
  if (!file.Open(path)) return status::kInvalidFirmware;
  uint64_t imageBytes = 0;
  if (!FirmwareFileUsable(file, &imageBytes)) {
    report.Status("Firmware: Programming Flash ... failed!");
    return status::kInvalidFirmware;
  }
  // The first pass read to the end, so the file is reopened to be read from the start.
  file.Close();
  if (!file.Open(path)) return status::kInvalidFirmware;
  const uint64_t total = file.Length();
  // What the sectors should read back as, built while programming; only for a verified update.
  std::vector<uint8_t> image;
  // The image starts at 0xFF and records are ANDed in, since programming only clears bits.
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
  RecordSender sender(loader, options, report, *outcome);
  int32_t result = status::kOk;
  uint64_t programmed = 0;
  // more is true when the callback stopped the read early.
  const bool more = !ForEachRecordLine<flash::kLineBufferSize>(
      file, [&](std::string_view, int32_t n, uint32_t address, uint8_t* data) {
        if (n > 0) {
          if (!image.empty()) {
            for (int32_t i = 0; i < n; ++i) image[address - flash::kFirmwareStart + i] &= data[i];
          }
          result = sender.Add(address, data, n);
          if (result != status::kOk) report.Status("Firmware: Programming Flash ... failed!");
          programmed += static_cast<uint64_t>(n);
        } else if (n < 0) {
          // For an invalid line, the gathered run is sent first. The result becomes
          // kInvalidFirmware unless that send failed.
          result = sender.Flush();
          if (result == status::kOk) result = status::kInvalidFirmware;
        }
        report.Progress("Firmware: Programming Flash ...", static_cast<uint32_t>(file.Position()),
                        static_cast<uint32_t>(total), {programmed, imageBytes});
        return result == status::kOk;
      });
  if (result == status::kOk && !more) {
    // After a complete read, the last gathered run is still waiting to be sent.
    result = sender.Flush();
    if (result != status::kOk) report.Status("Firmware: Programming Flash ... failed!");
  }

  // Verification runs before the marker is written, so the image's 0xFF in the marker slot matches
  // the flash.
  if (result == status::kOk && verify != nullptr) {
    result = VerifyFirmwareSectors(loader, report, image, *verify);
    if (result != status::kOk) {
      report.Status("Firmware: Verifying Flash ... failed!");
      return result;
    }
  }

  if (result == status::kOk) {
    uint32_t out = 0;
    ++outcome->programRequests;
    // The marker is written only after programming and verification succeeded, so a failed run
    // leaves the sectors unmarked.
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
  // erased counts the sectors erased before the first failure, in kEraseOrder.
  if (erased != nullptr) *erased = 0;
  for (uint32_t sector : flash::kEraseOrder) {
    const int32_t rc = loader.LoaderEraseSector(sector);
    if (rc != status::kOk) return rc;
    if (erased != nullptr) ++*erased;
  }
  return status::kOk;
}

}  // namespace pxr::pxr7
