/*
 * Emulates NOR flash over one byte vector indexed by address minus the table's base. Erase,
 * program, poke and wear each mark the offsets they touch in changed_, which TakeChange hands out
 * for writing through. Entries in worn_ are applied again after every erase so those bits stay 0.
 * The model keeps a reference to the table, which must outlive it.
 */
#include "sim/flash_model.h"

#include <algorithm>

namespace pxr::sim {

namespace {
constexpr uint8_t kValidityMarker[] = {0xAA, 0x55, 0x55, 0xAA};
}  // namespace

FlashModel::FlashModel(const FlashTable& table) : table_(table), bytes_(table.size, 0xFF) {
  Reset();
}

uint32_t FlashModel::SectorSizeAt(uint32_t address) const {
  for (const FlashSectorRun& run : table_.sectors) {
    if (address < run.start) continue;
    const uint32_t offset = address - run.start;
    // Example: for run {0x10000, 0x1000, 4}, 0x12000 yields 0x1000, while 0x12800 gets no size
    // from that run.
    if (offset % run.size == 0 && offset / run.size < run.count) return run.size;
  }
  return 0;
}

bool FlashModel::IsProtected(uint32_t address) const {
  return std::any_of(
      table_.protectedRanges.begin(), table_.protectedRanges.end(),
      [address](const FlashRange& r) { return address >= r.start && address < r.end; });
}

bool FlashModel::EraseSector(uint32_t address) {
  const uint32_t size = SectorSizeAt(address);
  // Protection is checked only at the sector's start; no range check follows, so the sector map
  // must lie inside the flash.
  if (size == 0 || IsProtected(address)) return false;
  const uint32_t offset = address - table_.base;
  std::fill_n(bytes_.begin() + offset, size, 0xFF);
  changed_.Mark(offset, size);
  for (const auto& [at, mask] : worn_) {
    if (at >= address && at - address < size)
      bytes_[at - table_.base] &= static_cast<uint8_t>(~mask);
  }
  return true;
}

bool FlashModel::Program(uint32_t address, const uint8_t* data, uint32_t count) {
  if (!InRange(address, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Every byte is checked before any is changed, so a refused program leaves the flash as it
    // was.
    if (IsProtected(address + i)) return false;
  }
  const uint32_t offset = address - table_.base;
  // AND only clears bits: 0xF0 programmed with 0x3C becomes 0x30.
  for (uint32_t i = 0; i < count; ++i) bytes_[offset + i] &= data[i];
  changed_.Mark(offset, count);
  return true;
}

bool FlashModel::Read(uint32_t address, uint8_t* out, uint32_t count) const {
  if (!InRange(address, count)) return false;
  std::copy_n(bytes_.begin() + (address - table_.base), count, out);
  return true;
}

bool FlashModel::Poke(uint32_t address, uint8_t value) {
  if (!InRange(address, 1)) return false;
  // Unlike Program, this can set bits back to 1.
  bytes_[address - table_.base] = value;
  changed_.Mark(address - table_.base, 1);
  return true;
}

bool FlashModel::Wear(uint32_t address, uint8_t mask) {
  if (!InRange(address, 1)) return false;
  worn_.emplace_back(address, mask);
  bytes_[address - table_.base] &= static_cast<uint8_t>(~mask);
  changed_.Mark(address - table_.base, 1);
  return true;
}

bool FlashModel::MarkedValid(uint32_t address) const {
  if (!InRange(address, sizeof kValidityMarker)) return false;
  return std::equal(std::begin(kValidityMarker), std::end(kValidityMarker),
                    bytes_.begin() + (address - table_.base));
}

void FlashModel::Reset() {
  std::fill(bytes_.begin(), bytes_.end(), 0xFF);
  table_.writeFactoryContent(bytes_);
}

bool FlashModel::Load(const std::string& path, std::string& error) {
  return LoadFlashFile(path, bytes_, error);
}

}  // namespace pxr::sim
