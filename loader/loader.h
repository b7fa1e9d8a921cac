// The PXR9 loader's requests: the identity here, flash read, sector erase, programming and
// firmware start from LoaderRequests with the PXR9's table.
//
// Status codes: link codes pass through unchanged; -1205 a reply of wrong length or echo; -1202
// a programming request over 1491 bytes; -4004 the probe answered 0x72 with 0x72 (after a 1 s
// pause); -4006 erase refused or failed; -4007 programming refused or failed. No operation
// allocates.
#pragma once

#include <cstdint>
#include <string>

#include "link/status.h"
#include "loader/identity.h"
#include "loader/loader_requests.h"

namespace pxr {

class Clock;

namespace pxr9 {

class Link;

namespace loader {
// The 0x64 reply: echo, loader version, firmware word, 4 bytes, the 8 serial-number characters,
// 4 bytes.
inline constexpr int32_t kIdentityReplyLength = 21;
inline constexpr int32_t kLoaderVersionOffset = 1;
inline constexpr int32_t kFirmwareWordOffset = 3;
inline constexpr int32_t kSerialTextOffset = 9;
inline constexpr int kSerialTextLength = 8;
}  // namespace loader

class Loader final : public LoaderRequests {
 public:
  // familyCode: target family of this program's firmware (high byte of the firmware word).
  Loader(Link& link, Clock& clock, uint8_t familyCode);

  int32_t LoaderReadIdentity(uint16_t& loaderVersion, uint16_t& firmwareVersion,
                             std::string& serialText);
  int32_t LoaderReadIdentity(ProbeIdentity& identity) {
    identity.logicVersion = 0;
    return LoaderReadIdentity(identity.loaderVersion, identity.firmwareVersion,
                              identity.serialText);
  }

 private:
  uint8_t familyCode_;
};

}  // namespace pxr9
}  // namespace pxr
