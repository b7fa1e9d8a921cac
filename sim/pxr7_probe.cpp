#include "sim/pxr7_probe.h"

#include <algorithm>

#include "sim/flash_file.h"

namespace pxr::sim {

namespace {

constexpr uint8_t kReadIdentity = 0x64;
constexpr uint8_t kReadFlash = 0x65;
constexpr uint8_t kEraseSector = 0x67;
constexpr uint8_t kProgramFlash = 0x68;
constexpr uint8_t kStartFirmware = 0x71;
constexpr uint8_t kHello = 0x72;

struct Sector {
  uint32_t start;
  uint32_t size;
};
constexpr Sector kSectors[] = {{0x01000000, 0x8000},  {0x01008000, 0x4000},  {0x0100C000, 0x4000},
                               {0x01010000, 0x30000}, {0x01040000, 0x40000}, {0x01080000, 0x40000},
                               {0x010C0000, 0x40000}};
constexpr uint32_t kImageVersionOffset = 17;

}  // namespace

Pxr7Flash::Pxr7Flash() : bytes_(kSize, 0xFF) {
  // Factory content: boot code and loader fill the protected sector.
  uint32_t x = 0x7E57C0DE;
  for (uint32_t i = 0; i < kProtectedEnd - kBase; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes_[i] = static_cast<uint8_t>(x >> 24);
  }
}

uint32_t Pxr7Flash::SectorSizeAt(uint32_t address) {
  for (const Sector& s : kSectors) {
    if (s.start == address) return s.size;
  }
  return 0;
}

bool Pxr7Flash::EraseSector(uint32_t address) {
  const uint32_t size = SectorSizeAt(address);
  if (size == 0 || address < kProtectedEnd) return false;
  std::fill_n(bytes_.begin() + (address - kBase), size, 0xFF);
  for (const auto& [at, mask] : worn_) {
    if (at >= address && at - address < size) bytes_[at - kBase] &= static_cast<uint8_t>(~mask);
  }
  return true;
}

bool Pxr7Flash::Program(uint32_t address, const uint8_t* data, uint32_t count) {
  if (!InRange(address, count) || address < kProtectedEnd) return false;
  for (uint32_t i = 0; i < count; ++i) bytes_[address - kBase + i] &= data[i];
  return true;
}

bool Pxr7Flash::Read(uint32_t address, uint8_t* out, uint32_t count) const {
  if (!InRange(address, count)) return false;
  std::copy_n(bytes_.begin() + (address - kBase), count, out);
  return true;
}

bool Pxr7Flash::Poke(uint32_t address, uint8_t value) {
  if (!InRange(address, 1)) return false;
  bytes_[address - kBase] = value;
  return true;
}

bool Pxr7Flash::Wear(uint32_t address, uint8_t mask) {
  if (!InRange(address, 1)) return false;
  worn_.emplace_back(address, mask);
  bytes_[address - kBase] &= static_cast<uint8_t>(~mask);
  return true;
}

bool Pxr7Flash::Load(const std::string& path, std::string& error) {
  return LoadFlashFile(path, bytes_, error);
}

bool Pxr7Flash::Save(const std::string& path, std::string& error) const {
  return SaveFlashFile(path, bytes_, error);
}

Pxr7Probe::Pxr7Probe(ProbeConfig config) : LinkPeer(std::move(config)) {}

uint16_t Pxr7Probe::FirmwareWord() const {
  const uint32_t at = Pxr7Flash::kFirmwareStart;
  if (flash_.At(at) != 0xAA || flash_.At(at + 1) != 0x55 || flash_.At(at + 2) != 0x55 ||
      flash_.At(at + 3) != 0xAA) {
    return 0;
  }
  return static_cast<uint16_t>(0x1300 | flash_.At(at + kImageVersionOffset));
}

std::vector<uint8_t> Pxr7Probe::HandleRequest(const uint8_t* p, int32_t length, uint32_t& busyMs) {
  if (length < 1) return {0x00};
  const uint8_t code = p[0];
  switch (code) {
    case kHello:
      return Hello();
    case kReadIdentity: {
      const uint16_t words[] = {config_.loaderVersion, FirmwareWord(), LogicWord()};
      std::vector<uint8_t> r{kReadIdentity};
      for (uint16_t w : words) {
        r.push_back(static_cast<uint8_t>(w >> 8));
        r.push_back(static_cast<uint8_t>(w));
      }
      std::string serial = config_.serialNumber;
      serial.resize(config_.identityLength >= 17 ? 10 : 8, ' ');
      r.insert(r.end(), serial.begin(), serial.end());
      r.resize(static_cast<size_t>(std::max(1, config_.identityLength)), 0);
      return r;
    }
    case kReadFlash: {
      if (length != 7) return {kReadFlash, kStatusBadRequest};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r(7u + count, 0);
      r[0] = kReadFlash;
      if (!flash_.Read(address, r.data() + 7, count)) return {kReadFlash, kStatusBadAddress};
      return r;
    }
    case kEraseSector: {
      if (length != 5) return {kEraseSector, kStatusBadRequest};
      const bool ok = flash_.EraseSector(RequestU32(p + 1));
      if (ok) NoteFlashChanged();
      busyMs = config_.eraseMs;
      return {kEraseSector, ok ? uint8_t{0} : kStatusBadAddress};
    }
    case kProgramFlash: {
      if (length < 7) return {kProgramFlash, kStatusBadRequest, 0, 0, 0, 0};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r{kProgramFlash, 0};
      AppendU32(r, address + count);
      if (length != 7 + count) {
        r[1] = kStatusBadRequest;
      } else if (!flash_.Program(address, p + 7, count)) {
        r[1] = kStatusBadAddress;
      } else {
        NoteFlashChanged();
      }
      busyMs = config_.programMs;
      return r;
    }
    case kStartFirmware:
      NoteFirmwareStart();
      return {kStartFirmware, 0};
    default:
      return {code, kStatusBadRequest};
  }
}

}  // namespace pxr::sim
