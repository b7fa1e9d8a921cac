// Each probe model's flash, as the procedures that work on either model see it: the regions
// Erase may erase (everything but boot code and loader), their sectors, the firmware sectors
// with the validity marker's slot, and the setup block. One table per model, built from the
// flash maps in loader/flash_map.h; the procedures in flash_backup.h are written once and
// driven by it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pxr {

struct FlashRegion {
  uint32_t start = 0;
  uint32_t end = 0;  // one past the last byte
  bool Contains(uint32_t address, uint32_t count) const {
    return address >= start && address < end && count <= end - address;
  }
};

struct FlashLayout {
  std::string_view model;                // "PXR9", "PXR7": the name a backup file carries
  std::span<const FlashRegion> regions;  // what Erase may erase, in address order
  std::span<const uint32_t> sectors;     // the sectors covering the regions, in erase order
  FlashRegion firmware;                  // the firmware sectors
  uint32_t markerAddress = 0;            // the validity marker's four bytes, written last
  uint32_t setupBlockAddress = 0;        // the 104-byte setup block
  uint16_t maxProgramCount = 0;          // bytes per programming request the loader takes
};

const FlashLayout& Pxr9FlashLayout();
const FlashLayout& Pxr7FlashLayout();

}  // namespace pxr
