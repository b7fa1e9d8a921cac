#include "loader/pxr7_loader.h"

#include <cstring>

#include "link/byte_order.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "os/clock.h"

namespace pxr::pxr7 {

Loader::Loader(Link& link, Clock& clock) : link_(link), clock_(clock) {}

int32_t Loader::Transact(int32_t requestLength, uint32_t extraTimeoutMs) {
  return link_.LinkTransact(requestLength, request_, kFrameBufferSize, reply_, extraTimeoutMs);
}

int32_t Loader::LoaderReadIdentity(uint16_t& loaderVersion, uint16_t& firmwareVersion,
                                   uint16_t& logicVersion, std::string& serialText) {
  PutU8(request_, loader::kHello);
  int32_t n = Transact(1, loader::kHelloWaitMs);
  if (n < 0) return n;
  if (n > 0 && reply_[0] == loader::kHello) {
    DelayMs(clock_, loader::kRestartPauseMs);
    return status::kLoaderRestart;
  }

  PutU8(request_, loader::kReadIdentity);
  n = Transact(1, loader::kIdentityWaitMs);
  if (n < 0) return n;
  if (n != loader::kIdentityReplyLength && n != loader::kLongIdentityReplyLength) {
    loaderVersion = firmwareVersion = logicVersion = 0;
    return status::kOk;
  }
  if (reply_[0] != loader::kReadIdentity) return status::kUnexpectedReply7;
  uint16_t word = 0, logicWord = 0;
  const uint8_t* p = GetU16BE(reply_ + 1, loaderVersion);
  p = GetU16BE(p, word);
  p = GetU16BE(p, logicWord);
  // Shown and stored as text, so a NUL among the characters ends it early.
  serialText.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n - 7));
  serialText.resize(std::strlen(serialText.c_str()));

  if (word >= loader::kFirmwareWordAlternate) word = static_cast<uint16_t>(word - 0xC000);
  word = static_cast<uint16_t>(word - loader::kFirmwareWordBase);
  firmwareVersion = word > 255 ? 0 : word;
  const auto logic = static_cast<uint16_t>(logicWord - loader::kLogicWordBase);
  logicVersion = logic > loader::kMaxLogicVersion ? 0 : logic;
  return status::kOk;
}

int32_t Loader::LoaderReadFlash(uint32_t address, uint16_t count, uint8_t* destination) {
  PutU16BE(PutU32BE(PutU8(request_, loader::kReadFlash), address), count);
  const int32_t n = Transact(7, loader::kReadFlashWaitMs);
  if (n < 0) return n;
  if (n != count + 7 || reply_[0] != loader::kReadFlash) return status::kUnexpectedReply7;
  std::memcpy(destination, reply_ + 7, count);
  return status::kOk;
}

int32_t Loader::LoaderEraseSector(uint32_t address) {
  PutU32BE(PutU8(request_, loader::kEraseSector), address);
  const int32_t n = Transact(5, loader::kEraseWaitMs);
  if (n < 0) return n;
  if (n != 2 || reply_[0] != loader::kEraseSector) return status::kUnexpectedReply7;
  return reply_[1] == 0 ? status::kOk : status::kEraseFailed;
}

int32_t Loader::LoaderProgramFlash(uint32_t address, uint16_t count, const uint8_t* data,
                                   uint32_t& out) {
  if (count > loader::kMaxProgramCount) return status::kRequestTooLong7;
  uint8_t* p = PutU16BE(PutU32BE(PutU8(request_, loader::kProgramFlash), address), count);
  std::memcpy(p, data, count);
  const int32_t n = Transact(7 + count, loader::kProgramWaitMs);
  if (n < 0) return n;
  if (n != 6 || reply_[0] != loader::kProgramFlash) return status::kUnexpectedReply7;
  GetU32BE(reply_ + 2, out);
  return reply_[1] == 0 ? status::kOk : status::kProgramFailed;
}

int32_t Loader::LoaderStartFirmware() {
  PutU8(request_, loader::kStartFirmware);
  const int32_t n = Transact(1, loader::kStartWaitMs);
  return n < 0 ? n : status::kOk;
}

}  // namespace pxr::pxr7
