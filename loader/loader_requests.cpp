/*
 * Builds each loader request in the member request buffer and sends it with one LinkTransact. It
 * then checks the reply in the member reply buffer against the expected length and echoed code.
 * Waits and error codes come from the model's table, so both probe models share these steps. The
 * model classes and the logic requests reuse Transact, Request and Reply, so each call overwrites
 * the reply of the one before it.
 */
#include "loader/loader_requests.h"

#include <cstring>

#include "link/byte_order.h"
#include "link/request_link.h"
#include "link/status.h"
#include "os/clock.h"

namespace pxr {

LoaderRequests::LoaderRequests(RequestLink& link, Clock& clock, const LoaderTable& table)
    : link_(link), clock_(clock), table_(table) {}

int32_t LoaderRequests::Transact(int32_t requestLength, uint32_t extraTimeoutMs) {
  return link_.LinkTransact(requestLength, request_, kFrameBufferSize, reply_, extraTimeoutMs);
}

int32_t LoaderRequests::CheckReply(int32_t n, int32_t length, uint8_t code) const {
  return n == length && Echoes(code) ? status::kOk : table_.codes.wrongReply;
}

int32_t LoaderRequests::RequestIdentity() {
  PutU8(request_, loader::kHello);
  const int32_t n = Transact(loader::kCodeOnlyLength, table_.waitMs.hello);
  if (n < 0) return n;
  // An empty hello reply is not an error. Only a reply whose first byte is the hello code itself
  // counts as a restart: it waits the pause, returns the restart status and never sends 0x64.
  if (n > 0 && Echoes(loader::kHello)) {
    DelayMs(clock_, loader::kRestartPauseMs);
    return status::kLoaderRestart;
  }
  PutU8(request_, loader::kReadIdentity);
  return Transact(loader::kCodeOnlyLength, loader::kIdentityWaitMs);
}

int32_t LoaderRequests::LoaderReadFlash(uint32_t address, uint16_t count, uint8_t* destination) {
  // Each Put helper returns the next write position, so the nesting lays out the code, the
  // big-endian u32 address and the u16 count, seven bytes in all.
  PutU16BE(PutU32BE(PutU8(request_, loader::kReadFlash), address), count);
  const int32_t n = Transact(loader::kFlashRequestHeaderLength, table_.waitMs.readFlash);
  if (n < 0) return n;
  // The reply echoes the seven-byte header before the data. A read of 16 bytes expects exactly 23
  // bytes back, and only then are the 16 copied out.
  const int32_t rc = CheckReply(n, loader::kReadDataOffset + count, loader::kReadFlash);
  if (rc != status::kOk) return rc;
  std::memcpy(destination, reply_ + loader::kReadDataOffset, count);
  return status::kOk;
}

int32_t LoaderRequests::LoaderEraseSector(uint32_t address) {
  PutU32BE(PutU8(request_, loader::kEraseSector), address);
  const int32_t n = Transact(loader::kEraseRequestLength, table_.waitMs.erase);
  if (n < 0) return n;
  const int32_t rc = CheckReply(n, loader::kEraseReplyLength, loader::kEraseSector);
  if (rc != status::kOk) return rc;
  // A reply with the right length and echo is not enough; its status byte must also be 0.
  return reply_[loader::kStatusOffset] == 0 ? status::kOk : status::kEraseFailed;
}

int32_t LoaderRequests::LoaderProgramFlash(uint32_t address, uint16_t count, const uint8_t* data,
                                           uint32_t& value) {
  // With the default limit, header plus data stay within the payload: 7 + 1491 bytes fills
  // kMaxPayload exactly.
  if (count > table_.maxProgramCount) return table_.codes.programTooLong;
  uint8_t* p = PutU16BE(PutU32BE(PutU8(request_, loader::kProgramFlash), address), count);
  std::memcpy(p, data, count);
  const int32_t n = Transact(loader::kFlashRequestHeaderLength + count, table_.waitMs.program);
  if (n < 0) return n;
  const int32_t rc = CheckReply(n, loader::kProgramReplyLength, loader::kProgramFlash);
  if (rc != status::kOk) return rc;
  GetU32BE(reply_ + loader::kProgramValueOffset, value);
  return reply_[loader::kStatusOffset] == 0 ? status::kOk : status::kProgramFailed;
}

int32_t LoaderRequests::LoaderStartFirmware() {
  PutU8(request_, loader::kStartFirmware);
  const int32_t n = Transact(loader::kCodeOnlyLength, table_.waitMs.start);
  // Any reply, even an empty one, counts as started; its content is never looked at.
  return n < 0 ? n : status::kOk;
}

}  // namespace pxr
