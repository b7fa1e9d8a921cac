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
inline constexpr uint32_t kSetupSector = 0x6000;
// The firmware area: sixteen 64 KiB sectors.
inline constexpr uint32_t kFirmwareStart = 0x100000;
inline constexpr uint32_t kFirmwareSectors = 16;
inline constexpr uint32_t kSector64K = 0x10000;
inline constexpr uint32_t kFirmwareEnd = 0x200000;  // one past the area the update erases
inline constexpr uint32_t kConfigurationSector = 0x200000;
inline constexpr uint32_t kRegisterSector = 0x210000;
inline constexpr uint32_t kFlashEnd = 0x400000;
// Where an image may run in the target's memory.
inline constexpr uint32_t kTargetStart = 0x40000000;
inline constexpr uint32_t kTargetEnd = 0x41000000;
// Boot code (0x0-0x1FFF, checked blank from 0x510 on) and the loader image (from 0x10000, its
// word count at image byte 12, its body from 0x10040), up to 0x30000.
inline constexpr uint32_t kBootCheckStart = 0x510;
inline constexpr uint32_t kBootSectorEnd = 0x2000;
inline constexpr uint32_t kLoaderStart = 0x10000;
inline constexpr uint32_t kLoaderImageBody = 0x10040;
inline constexpr uint32_t kLoaderRegionEnd = 0x30000;
// Every sector outside boot code and loader, in the order the flash erase erases them.
inline constexpr SectorRun kEraseRuns[] = {
    {0x2000, 0x2000, 7}, {0x30000, 0x10000, 13}, {kFirmwareStart, kSector64K, 48}};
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
