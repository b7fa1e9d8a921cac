#include "firmware/flash_layout.h"

#include <array>

namespace pxr {

namespace {

// PXR9: 8 KiB sectors 0x2000-0xE000, 64 KiB sectors 0x30000-0x3F0000; the boot code (0x0) and
// the loader (0x10000-0x2FFFF) are never erased.
constexpr std::array<FlashRegion, 2> kPxr9Regions{{{0x2000, 0x10000}, {0x30000, 0x400000}}};
constexpr auto kPxr9Sectors = [] {
  std::array<uint32_t, 68> s{};
  size_t i = 0;
  for (uint32_t a = 0x2000; a < 0x10000; a += 0x2000) s[i++] = a;
  for (uint32_t a = 0x30000; a < 0x400000; a += 0x10000) s[i++] = a;
  return s;
}();

// PXR7: everything from the setup sector on; boot code and loader are 0x01000000-0x01007FFF.
constexpr std::array<FlashRegion, 1> kPxr7Regions{{{0x01008000, 0x01100000}}};
constexpr std::array<uint32_t, 6> kPxr7Sectors{0x01008000, 0x0100C000, 0x01010000,
                                               0x01040000, 0x01080000, 0x010C0000};

constexpr FlashLayout kPxr9{"PXR9",   kPxr9Regions, kPxr9Sectors, {0x100000, 0x200000},
                            0x100000, 0x6000,       1024};
// The PXR7 loader is known to take a firmware record's size; restore stays well inside it.
constexpr FlashLayout kPxr7{"PXR7",     kPxr7Regions, kPxr7Sectors, {0x01040000, 0x01100000},
                            0x01040000, 0x01008000,   256};

}  // namespace

const FlashLayout& Pxr9FlashLayout() {
  return kPxr9;
}

const FlashLayout& Pxr7FlashLayout() {
  return kPxr7;
}

}  // namespace pxr
