// What both models refuse in a firmware file before anything is erased: two records that write
// the same flash byte (programming only clears bits, so the flash would hold the bytes ANDed),
// and a record that puts anything but 0xFF into the four bytes the validity marker takes.
#pragma once

#include <cstdint>
#include <vector>

namespace pxr {

class ImageCoverage {
 public:
  // The firmware area [areaStart, areaEnd); the marker's four bytes start at markerAddress.
  ImageCoverage(uint32_t areaStart, uint32_t areaEnd, uint32_t markerAddress);

  // Records the n data bytes at address. false when they leave the area, overlap bytes an
  // earlier record wrote, or put anything but 0xFF into the marker's bytes.
  bool Add(uint32_t address, const uint8_t* data, int32_t n);
  // true when any data byte was recorded.
  bool HasData() const { return hasData_; }

 private:
  uint32_t areaStart_;
  uint32_t areaEnd_;
  uint32_t markerAddress_;
  bool hasData_ = false;
  std::vector<uint64_t> written_;  // one bit per byte of the area
};

}  // namespace pxr
