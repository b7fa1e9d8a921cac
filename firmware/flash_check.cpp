/*
 * Builds a CRC-16 lookup table at compile time and combines it with a blank test over blocks read
 * back in 1 KiB requests. For the PXR9, EraseAndCheckFlash walks the sectors of flash::kEraseRuns
 * one step at a time through EraseStepSector. When every erase succeeded, it calls
 * CheckBootLoaderSectors. That check requires 0xFF after the boot code and after the loader image,
 * then sums the boot and loader region into a CRC with Crc16.
 */
#include "firmware/flash_check.h"

#include <array>

#include "firmware/update.h"
#include "link/byte_order.h"
#include "link/status.h"
#include "loader/flash_map.h"
#include "loader/loader.h"

namespace pxr {

namespace {

// Each entry is the CRC of one byte value, shifted right eight times with the reflected polynomial
// XORed in whenever the low bit was set. Crc16 can then take a whole byte with one lookup.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

constexpr uint32_t kBlock = 1024;  // bytes per read request

}  // namespace

// The running value is passed in and returned, so blocks can be fed one after another, as
// CheckBootLoaderSectors does starting from 0. A count of 0 returns crc unchanged.
uint16_t Crc16(uint16_t crc, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

// A count of 0 gives true.
bool IsErased(uint32_t count, const uint8_t* bytes) {
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i] != 0xFF) return false;
  }
  return true;
}

namespace pxr9 {

namespace {

using namespace flash;

// The sectors of the erase, in order: 68.
constexpr uint32_t EraseSteps() {
  uint32_t steps = 0;
  for (const SectorRun& run : kEraseRuns) steps += run.count;
  return steps;
}
constexpr uint32_t kEraseSteps = EraseSteps();

// The CRC takes the eight bytes 0x20-0x27 of the boot sector as 0.
constexpr uint32_t kCrcZeroStart = 0x20;
constexpr uint32_t kCrcZeroEnd = 0x28;

}  // namespace

uint32_t EraseStepSector(uint32_t step) {
  for (const SectorRun& run : kEraseRuns) {
    // Subtracts each run's count until step falls inside a run. With a first run of count 2, step
    // 3 becomes 1 and yields the second run's start plus one of its sector sizes. A step past the
    // last run returns 0.
    if (step < run.count) return run.start + step * run.size;
    step -= run.count;
  }
  return 0;
}

int32_t CheckBootLoaderSectors(Loader& loader, uint16_t& crc) {
  uint8_t block[kBlock];
  for (uint32_t address = kBootCheckStart; address < kBootSectorEnd; address += kBlock) {
    if (int32_t rc = loader.LoaderReadFlash(address, kBlock, block); rc != status::kOk) return rc;
    if (!IsErased(kBlock, block)) return status::kIllegalData;
  }

  if (int32_t rc = loader.LoaderReadFlash(kLoaderStart, kBlock, block); rc != status::kOk) {
    return rc;
  }
  // The header's word count is big-endian and the image is 4 × words bytes long. With words =
  // 0x100, the blank check starts 0x400 bytes past kLoaderImageBody.
  uint32_t words = 0;
  GetU32BE(block + kHeaderWordCount, words);
  for (uint32_t address = kLoaderImageBody + 4u * words; address < kLoaderRegionEnd;
       address += kBlock) {
    if (int32_t rc = loader.LoaderReadFlash(address, kBlock, block); rc != status::kOk) return rc;
    if (!IsErased(kBlock, block)) return status::kIllegalData;
  }

  uint16_t sum = 0;
  for (uint32_t address = kBootSector.start; address < kLoaderRegionEnd; address += kBlock) {
    if (int32_t rc = loader.LoaderReadFlash(address, kBlock, block); rc != status::kOk) return rc;
    // Only the first block starts at the boot sector, so offsets 0x20-0x27 of that block are the
    // bytes taken as 0.
    if (address == kBootSector.start) {
      for (uint32_t i = kCrcZeroStart; i < kCrcZeroEnd; ++i) block[i] = 0;
    }
    sum = Crc16(sum, block, kBlock);
  }
  // crc is written only on success, so any failed read leaves the caller's value untouched.
  crc = sum;
  return status::kOk;
}

int32_t EraseAndCheckFlash(Loader& loader, Reporter& report, uint16_t& crc, uint32_t* erased) {
  int32_t result = status::kOk;
  if (erased != nullptr) *erased = 0;
  // After a failure the loop keeps running without erasing, so progress still reaches kEraseSteps
  // of kEraseSteps. erased counts only the successes from step 0 on.
  for (uint32_t step = 0; step < kEraseSteps; ++step) {
    if (result == status::kOk) {
      result = loader.LoaderEraseSector(EraseStepSector(step));
      if (result == status::kOk && erased != nullptr) ++*erased;
    }
    report.Progress("Erasing Flash ...", step + 1, kEraseSteps);
  }
  if (result != status::kOk) return result;
  report.Status("Checking for illegal data in boot/loader sectors");
  return CheckBootLoaderSectors(loader, crc);
}

}  // namespace pxr9
}  // namespace pxr
