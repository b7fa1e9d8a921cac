#include "sim/probe.h"

#include <algorithm>

namespace pxr::sim {

namespace {

constexpr uint8_t kReadIdentity = 0x64;

}  // namespace

Probe::Probe(ProbeConfig config) : LinkPeer(std::move(config)) {}

bool Probe::PokeFlash(uint32_t address, uint8_t value) {
  if (address >= FlashModel::kSize) return false;
  flash_.Poke(address, value);
  return true;
}

bool Probe::WearFlash(uint32_t address, uint8_t mask) {
  if (address >= FlashModel::kSize) return false;
  flash_.Wear(address, mask);
  return true;
}

uint16_t Probe::FirmwareWord() const {
  const uint8_t* image = flash_.Bytes().data() + kFirmwareStart;
  if (image[0] != 0xAA || image[1] != 0x55 || image[2] != 0x55 || image[3] != 0xAA) return 0;
  return static_cast<uint16_t>((image[kImageFamilyOffset] << 8) | image[kImageVersionOffset]);
}

std::vector<uint8_t> Probe::HandleRequest(const uint8_t* p, int32_t length, uint32_t& busyMs) {
  if (length < 1) return {0x00};
  const uint8_t code = p[0];
  switch (code) {
    case kReadIdentity: {
      std::vector<uint8_t> r{kReadIdentity, static_cast<uint8_t>(config_.loaderVersion >> 8),
                             static_cast<uint8_t>(config_.loaderVersion)};
      const uint16_t word = FirmwareWord();
      r.push_back(static_cast<uint8_t>(word >> 8));
      r.push_back(static_cast<uint8_t>(word));
      AppendU32(r, 0);
      std::string serial = config_.serialNumber;
      serial.resize(8, ' ');
      r.insert(r.end(), serial.begin(), serial.end());
      AppendU32(r, 0);
      r.resize(static_cast<size_t>(std::max(1, config_.identityLength)), 0);
      return r;
    }
    default:
      return HandleLoaderRequest(flash_, p, length, busyMs);
  }
}

}  // namespace pxr::sim
