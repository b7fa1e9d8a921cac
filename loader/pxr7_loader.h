// The PXR7 loader's requests: the identity (with the logic version) here, flash read, sector
// erase, programming and firmware start from LoaderRequests with the PXR7's table, and the
// request and reply buffers for the logic-device requests.
//
// Status codes: link codes pass through unchanged; -4004 the probe answered 0x72 with 0x72
// (after a 1 s pause); -4005 a reply of wrong length or echo; -3002 a programming request over
// 1491 bytes; -4006 erase refused or failed; -4007 programming refused or failed. No operation
// allocates.
#pragma once

#include <cstdint>
#include <string>

#include "link/status.h"
#include "loader/identity.h"
#include "loader/loader_requests.h"

namespace pxr {

class Clock;

namespace pxr7 {

class Link;

namespace loader {
// The 0x64 reply: echo, loader version, firmware word, logic word, 8 or 10 serial-number
// characters.
inline constexpr int32_t kIdentityReplyLength = 15;      // 8 serial-number characters
inline constexpr int32_t kLongIdentityReplyLength = 17;  // 10 serial-number characters
inline constexpr int32_t kLoaderVersionOffset = 1;
inline constexpr int32_t kFirmwareWordOffset = 3;
inline constexpr int32_t kLogicWordOffset = 5;
inline constexpr int32_t kSerialTextOffset = 7;
inline constexpr uint16_t kFirmwareWordBase = 0x1300;
inline constexpr uint16_t kFirmwareWordAlternate = 0xC000;  // 0xD3xx reads as 0x13xx
inline constexpr uint16_t kLogicWordBase = 7000;
inline constexpr uint16_t kMaxLogicVersion = 999;
}  // namespace loader

class Loader final : public LoaderRequests {
 public:
  Loader(Link& link, Clock& clock);

  // 0x72 then 0x64. A reply of another length than 15 or 17 bytes sets the three versions to 0,
  // leaves the serial text as it was and returns 0.
  int32_t LoaderReadIdentity(uint16_t& loaderVersion, uint16_t& firmwareVersion,
                             uint16_t& logicVersion, std::string& serialText);
  int32_t LoaderReadIdentity(ProbeIdentity& identity) {
    return LoaderReadIdentity(identity.loaderVersion, identity.firmwareVersion,
                              identity.logicVersion, identity.serialText);
  }
};

}  // namespace pxr7
}  // namespace pxr
