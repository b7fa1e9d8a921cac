// The loader requests both probe models send alike (hello, flash read, sector erase,
// programming, firmware start), written once over the link's request interface and driven by a
// per-model table: the extra wait of each request, the status of a wrong reply, the largest
// programming request and the status for a larger one.
//
// Each operation is one LinkTransact. Status codes: link codes pass through unchanged; the
// table's wrong-reply code for a reply of wrong length or echo; -4004 the probe answered 0x72
// with 0x72 (after a 1 s pause); -4006 erase refused or failed; -4007 programming refused or
// failed. The request and reply buffers are fixed members: no operation allocates.
#pragma once

#include <cstdint>

#include "link/frame.h"

namespace pxr {

class Clock;
class RequestLink;

namespace loader {
// Command codes.
inline constexpr uint8_t kReadIdentity = 0x64;
inline constexpr uint8_t kReadFlash = 0x65;
inline constexpr uint8_t kEraseSector = 0x67;
inline constexpr uint8_t kProgramFlash = 0x68;
inline constexpr uint8_t kStartFirmware = 0x71;
inline constexpr uint8_t kHello = 0x72;

// Request layouts: the code, then for the flash requests the u32 address and the u16 count.
inline constexpr int32_t kCodeOnlyLength = 1;
inline constexpr int32_t kEraseRequestLength = 5;        // code, address
inline constexpr int32_t kFlashRequestHeaderLength = 7;  // code, address, count
// Reply layouts: byte 0 echoes the code; the erase and programming replies carry a status byte
// (0 = done), the programming reply a u32 value after it, the read reply its data after the
// echoed request header.
inline constexpr int32_t kEchoOffset = 0;
inline constexpr int32_t kStatusOffset = 1;
inline constexpr int32_t kProgramValueOffset = 2;
inline constexpr int32_t kReadDataOffset = kFlashRequestHeaderLength;
inline constexpr int32_t kEraseReplyLength = 2;
inline constexpr int32_t kProgramReplyLength = 6;

inline constexpr uint16_t kMaxProgramCount = kMaxPayload - kFlashRequestHeaderLength;  // 1491
inline constexpr uint32_t kIdentityWaitMs = 1000;
inline constexpr uint32_t kRestartPauseMs = 1000;
}  // namespace loader

// What one probe model's loader does differently in the shared requests.
struct LoaderTable {
  // Extra time (ms) each request may take inside the loader.
  struct Waits {
    uint32_t hello;
    uint32_t readFlash;
    uint32_t erase;
    uint32_t program;
    uint32_t start;
  } waitMs;
  // The status of a reply of wrong length or echo, and of a programming request over
  // maxProgramCount bytes.
  struct Codes {
    int32_t wrongReply;
    int32_t programTooLong;
  } codes;
  uint16_t maxProgramCount = loader::kMaxProgramCount;
};

class LoaderRequests {
 public:
  LoaderRequests(RequestLink& link, Clock& clock, const LoaderTable& table);
  LoaderRequests(const LoaderRequests&) = delete;
  LoaderRequests& operator=(const LoaderRequests&) = delete;

  int32_t LoaderReadFlash(uint32_t address, uint16_t count, uint8_t* destination);
  int32_t LoaderEraseSector(uint32_t address);
  // value receives the reply's u32 before the status byte is looked at.
  int32_t LoaderProgramFlash(uint32_t address, uint16_t count, const uint8_t* data,
                             uint32_t& value);
  int32_t LoaderStartFirmware();

  // One request of requestLength bytes already built in Request(); returns the reply length
  // (the payload in Reply()) or a negative status.
  int32_t Transact(int32_t requestLength, uint32_t extraTimeoutMs);
  uint8_t* Request() { return request_; }
  const uint8_t* Reply() const { return reply_; }
  const LoaderTable& Table() const { return table_; }

 protected:
  // The identity read's requests: 0x72 (a reply beginning with 0x72 gives -4004 after a 1 s
  // pause), then 0x64. Returns the length of the 0x64 reply (in Reply()) or a negative status;
  // the model reads the reply.
  int32_t RequestIdentity();
  // Whether the reply echoes code.
  bool Echoes(uint8_t code) const { return reply_[loader::kEchoOffset] == code; }
  // The status of a reply to code that must be length bytes long: 0 or the wrong-reply code.
  int32_t CheckReply(int32_t n, int32_t length, uint8_t code) const;

 private:
  RequestLink& link_;
  Clock& clock_;
  const LoaderTable& table_;
  uint8_t request_[kFrameBufferSize];
  uint8_t reply_[kFrameBufferSize];
};

}  // namespace pxr
