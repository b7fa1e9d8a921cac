// The simulated PXR9 probe: the loader's identity on the PXR9 flash, behind the link level of
// LinkPeer.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/flash_model.h"
#include "sim/link_peer.h"

namespace pxr::sim {

// The PXR9's flash: 4 MiB at 0, sectors of 8 KiB up to 0x10000, the loader's 128 KiB sector at
// 0x10000, then 64 KiB sectors; boot code (0x0-0x1FFF) and loader sector protected.
struct Pxr9Flash {
  static constexpr uint32_t kSize = 4 * 1024 * 1024;
  static constexpr uint32_t kBootCodeEnd = 0x510;  // boot code occupies 0x0-0x50F
  static constexpr uint32_t kBootSectorEnd = 0x2000;
  static constexpr uint32_t kLoaderStart = 0x10000;
  static constexpr uint32_t kLoaderSectorEnd = 0x30000;
  static constexpr uint32_t kLoaderWords = 0x1000;  // loader image: 0x10000 .. 0x1403F
  static const FlashTable kTable;
};

class Probe final : public LinkPeer {
 public:
  explicit Probe(ProbeConfig config);

  std::vector<uint8_t> HandleRequest(const uint8_t* payload, int32_t length,
                                     uint32_t& busyMs) override;
  // Firmware word of the identity: family << 8 | version when the image is marked valid.
  uint16_t FirmwareWord() const;

 private:
  bool SendsBusyReplies() const override { return true; }
};

// Where a firmware image carries its version for the simulator: byte 16 of the image header is
// the target family code, byte 17 the version (bytes 16-25 are not examined by the update).
inline constexpr uint32_t kFirmwareStart = 0x100000;
inline constexpr uint32_t kImageFamilyOffset = 16;
inline constexpr uint32_t kImageVersionOffset = 17;

}  // namespace pxr::sim
