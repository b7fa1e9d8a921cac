// The PXR7 loader's requests: identity (with the logic version), flash read, sector erase,
// programming, firmware start.
//
// Each operation is one LinkTransact of the PXR7 link. Status codes: link codes pass through
// unchanged; -4004 the probe answered 0x72 with 0x72 (after a 1 s pause); -4005 a reply of wrong
// length or echo; -4006 erase refused or failed; -4007 programming refused or failed. The request
// and reply buffers are fixed members: no operation allocates.
#pragma once

#include <cstdint>
#include <string>

#include "link/frame.h"
#include "loader/identity.h"

namespace pxr {

class Clock;

namespace pxr7 {

class Link;

namespace loader {
inline constexpr uint8_t kReadIdentity = 0x64;
inline constexpr uint8_t kReadFlash = 0x65;
inline constexpr uint8_t kEraseSector = 0x67;
inline constexpr uint8_t kProgramFlash = 0x68;
inline constexpr uint8_t kStartFirmware = 0x71;
inline constexpr uint8_t kHello = 0x72;

// Extra time (ms) each request may take inside the loader.
inline constexpr uint32_t kHelloWaitMs = 10;
inline constexpr uint32_t kIdentityWaitMs = 1000;
inline constexpr uint32_t kReadFlashWaitMs = 10;
inline constexpr uint32_t kEraseWaitMs = 10000;
inline constexpr uint32_t kProgramWaitMs = 1000;
inline constexpr uint32_t kStartWaitMs = 200;
inline constexpr uint32_t kRestartPauseMs = 1000;

inline constexpr int32_t kIdentityReplyLength = 15;            // 8 serial-number characters
inline constexpr int32_t kLongIdentityReplyLength = 17;        // 10 serial-number characters
inline constexpr uint16_t kMaxProgramCount = kMaxPayload - 7;  // 1491
inline constexpr uint16_t kFirmwareWordBase = 0x1300;
inline constexpr uint16_t kFirmwareWordAlternate = 0xC000;  // 0xD3xx reads as 0x13xx
inline constexpr uint16_t kLogicWordBase = 7000;
inline constexpr uint16_t kMaxLogicVersion = 999;
}  // namespace loader

class Loader {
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
  int32_t LoaderReadFlash(uint32_t address, uint16_t count, uint8_t* destination);
  int32_t LoaderEraseSector(uint32_t address);
  // out receives the reply's value before the status byte is looked at.
  int32_t LoaderProgramFlash(uint32_t address, uint16_t count, const uint8_t* data, uint32_t& out);
  int32_t LoaderStartFirmware();

  // One request of requestLength bytes already built in Request(); returns the reply length
  // (the payload in Reply()) or a negative status. For the logic-device requests.
  int32_t Transact(int32_t requestLength, uint32_t extraTimeoutMs);
  uint8_t* Request() { return request_; }
  const uint8_t* Reply() const { return reply_; }

 private:
  Link& link_;
  Clock& clock_;
  uint8_t request_[kFrameBufferSize];
  uint8_t reply_[kFrameBufferSize];
};

}  // namespace pxr7
}  // namespace pxr
