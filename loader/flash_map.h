// The flash maps of both probe models: where the loader's sectors lie and what they hold.
#pragma once

#include <cstdint>

namespace pxr {

// Written last at the start of the firmware: the loader starts only a firmware marked so.
inline constexpr uint8_t kValidityMarker[4] = {0xAA, 0x55, 0x55, 0xAA};

// A run of equal sectors.
struct SectorRun {
  uint32_t start;
  uint32_t size;
  uint32_t count;
};

namespace pxr9::flash {
inline constexpr uint32_t kSector8K = 0x2000;
inline constexpr uint32_t kSector64K = 0x10000;
// The flash, in address order: its sectors by what they hold.
inline constexpr SectorRun kBootSector{0x000000, kSector8K, 1};          // boot code
inline constexpr SectorRun kSetupSectors{0x002000, kSector8K, 7};        // setup data among them
inline constexpr SectorRun kLoaderSectors{0x010000, 2 * kSector64K, 1};  // the loader
inline constexpr SectorRun kSpareSectors{0x030000, kSector64K, 13};      // nothing the tools use
// Firmware (the first sixteen), stored configuration, register files and the rest.
inline constexpr SectorRun kUpperSectors{0x100000, kSector64K, 48};
// One past a run's last byte.
constexpr uint32_t RunEnd(const SectorRun& run) {
  return run.start + run.size * run.count;
}
static_assert(RunEnd(kBootSector) == kSetupSectors.start &&
              RunEnd(kSetupSectors) == kLoaderSectors.start &&
              RunEnd(kLoaderSectors) == kSpareSectors.start &&
              RunEnd(kSpareSectors) == kUpperSectors.start);

inline constexpr uint32_t kSetupSector = 0x6000;
// The firmware area: sixteen 64 KiB sectors.
inline constexpr uint32_t kFirmwareStart = kUpperSectors.start;
inline constexpr uint32_t kFirmwareSectors = 16;
inline constexpr uint32_t kFirmwareEnd = kFirmwareStart + kFirmwareSectors * kSector64K;
inline constexpr uint32_t kConfigurationSector = kFirmwareEnd;
inline constexpr uint32_t kRegisterSector = kConfigurationSector + kSector64K;
inline constexpr uint32_t kFlashEnd = RunEnd(kUpperSectors);
// Where an image may run in the target's memory.
inline constexpr uint32_t kTargetStart = 0x40000000;
inline constexpr uint32_t kTargetEnd = 0x41000000;
// Boot code (checked blank from 0x510 on) and the loader image (its word count in its header,
// its body after the 64-byte header), up to the spare sectors.
inline constexpr uint32_t kBootCheckStart = 0x510;
inline constexpr uint32_t kBootSectorEnd = RunEnd(kBootSector);
inline constexpr uint32_t kLoaderStart = kLoaderSectors.start;
inline constexpr uint32_t kLoaderImageBody = kLoaderStart + 0x40;
inline constexpr uint32_t kLoaderRegionEnd = RunEnd(kLoaderSectors);
// Every sector outside boot code and loader, in the order the flash erase erases them.
inline constexpr SectorRun kEraseRuns[] = {kSetupSectors, kSpareSectors, kUpperSectors};
}  // namespace pxr9::flash

namespace pxr7::flash {
inline constexpr uint32_t kSetupSector = 0x01008000;
// The sectors EraseAllFlashSectors erases, in order; the last three hold the firmware.
inline constexpr uint32_t kEraseOrder[] = {0x01008000, 0x0100C000, 0x01010000,
                                           0x01040000, 0x01080000, 0x010C0000};
inline constexpr uint32_t kFirmwareSectors[] = {0x01040000, 0x01080000, 0x010C0000};
inline constexpr uint32_t kFirmwareStart = 0x01040000;
inline constexpr uint32_t kFirmwareEnd = 0x01100000;  // one past the last firmware byte
}  // namespace pxr7::flash

}  // namespace pxr
