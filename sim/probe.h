// The simulated PXR9 probe: the loader's messages on the PXR9 flash model, behind the link
// level of LinkPeer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "sim/link_peer.h"

namespace pxr::sim {

class Probe final : public LinkPeer {
 public:
  explicit Probe(ProbeConfig config);

  std::vector<uint8_t> HandleRequest(const uint8_t* payload, int32_t length,
                                     uint32_t& busyMs) override;
  bool LoadFlash(const std::string& path, std::string& error) override {
    return flash_.Load(path, error);
  }
  const std::vector<uint8_t>& FlashImage() const override { return flash_.Bytes(); }
  bool TakeFlashChange(uint32_t& offset, uint32_t& count) override {
    return flash_.TakeChange(offset, count);
  }
  bool PokeFlash(uint32_t address, uint8_t value) override;
  bool WearFlash(uint32_t address, uint8_t mask) override;

  FlashModel& Flash() { return flash_; }
  // Firmware word of the identity: family << 8 | version when the image is marked valid.
  uint16_t FirmwareWord() const;

 private:
  bool SendsBusyReplies() const override { return true; }

  FlashModel flash_;
};

// Where a firmware image carries its version for the simulator: byte 16 of the image header is
// the target family code, byte 17 the version (bytes 16-25 are not examined by the update).
inline constexpr uint32_t kFirmwareStart = 0x100000;
inline constexpr uint32_t kImageFamilyOffset = 16;
inline constexpr uint32_t kImageVersionOffset = 17;

}  // namespace pxr::sim
