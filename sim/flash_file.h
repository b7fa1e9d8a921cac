// Persistence of a simulated flash: the whole image in one file, written through as it changes
// (no temporary file), so a killed simulator keeps every change it has answered.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace pxr::sim {

// Reads the image into bytes (which keeps its size). A missing file leaves bytes as they are
// (a new flash file starts from the factory content); a file of another size is an error.
bool LoadFlashFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// The part of a flash image changed since it was last taken.
class DirtyRange {
 public:
  void Mark(uint32_t offset, uint32_t count) {
    if (count == 0) return;
    if (offset < lo_) lo_ = offset;
    if (offset + count > hi_) hi_ = offset + count;
  }
  bool Take(uint32_t& offset, uint32_t& count) {
    if (hi_ <= lo_) return false;
    offset = lo_;
    count = hi_ - lo_;
    lo_ = UINT32_MAX;
    hi_ = 0;
    return true;
  }

 private:
  uint32_t lo_ = UINT32_MAX;
  uint32_t hi_ = 0;
};

// The flash file, open for writing through.
class FlashFileWriter {
 public:
  FlashFileWriter() = default;
  ~FlashFileWriter();
  FlashFileWriter(const FlashFileWriter&) = delete;
  FlashFileWriter& operator=(const FlashFileWriter&) = delete;
  // Opens (or creates) the file and writes the whole image into it.
  bool Open(const std::string& path, const std::vector<uint8_t>& image, std::string& error);
  // Writes bytes [offset, offset + count) of the image at the same place in the file.
  bool Write(const std::vector<uint8_t>& image, uint32_t offset, uint32_t count);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pxr::sim
