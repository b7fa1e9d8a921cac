/*
 * Keeps one bit per byte of the firmware area to remember which bytes earlier records wrote. Add
 * can then refuse a record that overlaps them, leaves the area, or puts anything but 0xFF into the
 * marker's four bytes.
 */
#include "firmware/image_coverage.h"

namespace pxr {

namespace {
constexpr uint32_t kMarkerBytes = 4;
}

ImageCoverage::ImageCoverage(uint32_t areaStart, uint32_t areaEnd, uint32_t markerAddress)
    : areaStart_(areaStart),
      areaEnd_(areaEnd),
      markerAddress_(markerAddress),
      written_((areaEnd - areaStart + 63) / 64, 0) {}

bool ImageCoverage::Add(uint32_t address, const uint8_t* data, int32_t n) {
  if (n <= 0) return true;
  const auto count = static_cast<uint32_t>(n);
  if (address < areaStart_ || address >= areaEnd_ || count > areaEnd_ - address) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = address + i;
    // The unsigned difference is below 4 only for the marker's own bytes. Addresses below the
    // marker wrap to large values.
    if (at - markerAddress_ < kMarkerBytes && data[i] != 0xFF) return false;
    const uint32_t bit = at - areaStart_;
    uint64_t& word = written_[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    if (word & mask) return false;
    word |= mask;
  }
  hasData_ = true;
  return true;
}

}  // namespace pxr
