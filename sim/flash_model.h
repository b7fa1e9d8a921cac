// The simulated probes' NOR flash, one model for both probes driven by a per-model table: where
// the flash lies, its sector map, the protected ranges (boot code and loader, which the loader
// never erases or programs), and the factory content. Erase sets a sector to 0xFF, programming
// only clears bits, worn bits read 0 for good.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/flash_file.h"

namespace pxr::sim {

// count sectors of size bytes each, the first at start.
struct FlashSectorRun {
  uint32_t start;
  uint32_t size;
  uint32_t count;
};

// The addresses start up to, not including, end.
struct FlashRange {
  uint32_t start;
  uint32_t end;
};

struct FlashTable {
  uint32_t base;  // address of the first byte
  uint32_t size;
  std::span<const FlashSectorRun> sectors;
  std::span<const FlashRange> protectedRanges;
  // Writes the factory content into an image of size bytes that is all 0xFF.
  void (*writeFactoryContent)(std::vector<uint8_t>& image);
};

class FlashModel {
 public:
  explicit FlashModel(const FlashTable& table);

  const FlashTable& Table() const { return table_; }
  // Size of the sector that starts at address, or 0 when no sector starts there.
  uint32_t SectorSizeAt(uint32_t address) const;
  // True for the boot and loader sectors.
  bool IsProtected(uint32_t address) const;

  // Erases the sector at address. false when address is not a sector start or is protected.
  bool EraseSector(uint32_t address);
  // Programs bytes (NOR: only 1 -> 0). false when the range leaves the flash or touches a
  // protected sector.
  bool Program(uint32_t address, const uint8_t* data, uint32_t count);
  // Copies flash content. false when the range leaves the flash.
  bool Read(uint32_t address, uint8_t* out, uint32_t count) const;
  // Writes a byte directly (test fixtures and --plant), bypassing protection. false outside.
  bool Poke(uint32_t address, uint8_t value);
  // Makes the bits of mask at address worn: they read 0 from now on, also after an erase.
  // false outside the flash.
  bool Wear(uint32_t address, uint8_t mask);
  uint8_t At(uint32_t address) const { return bytes_[address - table_.base]; }
  // Whether the validity marker AA 55 55 AA stands at address.
  bool MarkedValid(uint32_t address) const;
  // The image: index 0 is the flash's first byte.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  // Writes the factory content, the rest blank.
  void Reset();
  bool Load(const std::string& path, std::string& error);
  // The range changed since the last call (offsets into the image).
  bool TakeChange(uint32_t& offset, uint32_t& count) { return changed_.Take(offset, count); }

 private:
  bool InRange(uint32_t address, uint32_t count) const {
    return address >= table_.base && address - table_.base < table_.size &&
           count <= table_.size - (address - table_.base);
  }

  const FlashTable& table_;
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<uint32_t, uint8_t>> worn_;
  DirtyRange changed_;
};

}  // namespace pxr::sim
