#include "firmware/flash_layout.h"

#include <array>

#include "loader/flash_map.h"

namespace pxr {

namespace {

// Every sector of a list of sector runs, in order.
template <size_t N>
constexpr size_t SectorCount(const SectorRun (&runs)[N]) {
  size_t n = 0;
  for (const auto& r : runs) n += r.count;
  return n;
}

// PXR9: the sectors the flash erase erases, everything but the boot code and the loader.
constexpr auto kPxr9Sectors = [] {
  std::array<uint32_t, SectorCount(pxr9::flash::kEraseRuns)> s{};
  size_t i = 0;
  for (const auto& r : pxr9::flash::kEraseRuns) {
    for (uint32_t k = 0; k < r.count; ++k) s[i++] = r.start + k * r.size;
  }
  return s;
}();
constexpr std::array<FlashRegion, 2> kPxr9Regions{
    {{pxr9::flash::kBootSectorEnd, pxr9::flash::kLoaderStart},
     {pxr9::flash::kLoaderRegionEnd, pxr9::flash::kFlashEnd}}};

// PXR7: everything from the setup sector on; boot code and loader lie below it.
constexpr std::array<FlashRegion, 1> kPxr7Regions{
    {{pxr7::flash::kSetupSector, pxr7::flash::kFirmwareEnd}}};

constexpr FlashLayout kPxr9{"PXR9",
                            kPxr9Regions,
                            kPxr9Sectors,
                            {pxr9::flash::kFirmwareStart, pxr9::flash::kFirmwareEnd},
                            pxr9::flash::kFirmwareStart,
                            pxr9::flash::kSetupSector,
                            1024};
// The PXR7 loader is known to take a firmware record's size; restore stays well inside it.
constexpr FlashLayout kPxr7{"PXR7",
                            kPxr7Regions,
                            pxr7::flash::kEraseOrder,
                            {pxr7::flash::kFirmwareStart, pxr7::flash::kFirmwareEnd},
                            pxr7::flash::kFirmwareStart,
                            pxr7::flash::kSetupSector,
                            256};

// The regions are exactly what the sectors cover.
static_assert(kPxr9Sectors.front() == pxr9::flash::kBootSectorEnd);
static_assert(kPxr9Sectors[pxr9::flash::kSetupSectors.count - 1] + pxr9::flash::kSector8K ==
              pxr9::flash::kLoaderStart);
static_assert(kPxr9Sectors[pxr9::flash::kSetupSectors.count] == pxr9::flash::kLoaderRegionEnd);
static_assert(kPxr9Sectors.back() + pxr9::flash::kSector64K == pxr9::flash::kFlashEnd);

}  // namespace

const FlashLayout& Pxr9FlashLayout() {
  return kPxr9;
}

const FlashLayout& Pxr7FlashLayout() {
  return kPxr7;
}

}  // namespace pxr
