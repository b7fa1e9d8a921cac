/*
 * Reads the PXR7 loader's identity, which adds a logic-device word and a serial text of 8 or 10
 * characters. It maps the raw firmware and logic words to small version numbers, and words out of
 * range become 0. Flash, erase, programming and start requests come from LoaderRequests with the
 * PXR7 table.
 */
#include "loader/pxr7_loader.h"

#include <cstring>

#include "link/byte_order.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "os/clock.h"

namespace pxr::pxr7 {

namespace {
constexpr LoaderTable kTable = {
    .waitMs = {.hello = 10, .readFlash = 10, .erase = 10000, .program = 1000, .start = 200},
    .codes = {.wrongReply = status::kUnexpectedReply7, .programTooLong = status::kRequestTooLong7}};
}  // namespace

Loader::Loader(Link& link, Clock& clock) : LoaderRequests(link, clock, kTable) {}

int32_t Loader::LoaderReadIdentity(uint16_t& loaderVersion, uint16_t& firmwareVersion,
                                   uint16_t& logicVersion, std::string& serialText) {
  const int32_t n = RequestIdentity();
  if (n < 0) return n;
  if (n != loader::kIdentityReplyLength && n != loader::kLongIdentityReplyLength) {
    loaderVersion = firmwareVersion = logicVersion = 0;
    return status::kOk;
  }
  if (!Echoes(pxr::loader::kReadIdentity)) return status::kUnexpectedReply7;
  const uint8_t* reply = Reply();
  uint16_t word = 0, logicWord = 0;
  // The three words sit back to back, so each GetU16BE's returned position feeds the next read.
  const uint8_t* p = GetU16BE(reply + loader::kLoaderVersionOffset, loaderVersion);
  p = GetU16BE(p, word);
  GetU16BE(p, logicWord);
  // Shown and stored as text, so a NUL among the characters ends it early.
  serialText.assign(reinterpret_cast<const char*>(reply + loader::kSerialTextOffset),
                    static_cast<size_t>(n - loader::kSerialTextOffset));
  // The text length comes from the reply length: 15 bytes leave 8 characters and 17 leave 10,
  // before the resize cuts at any NUL.
  serialText.resize(std::strlen(serialText.c_str()));

  // 0xD305 first drops 0xC000 to become 0x1305, then loses 0x1300 to give 5. 0x1205 skips the
  // first step and wraps to 0xFF05, which gives 0.
  if (word >= loader::kFirmwareWordAlternate) {
    word = static_cast<uint16_t>(word - loader::kFirmwareWordAlternate);
  }
  word = static_cast<uint16_t>(word - loader::kFirmwareWordBase);
  firmwareVersion = word > 255 ? 0 : word;
  // 7012 gives 12. 8000 gives 1000, which is over 999, and 6999 wraps to 65535, so both of those
  // give 0.
  const auto logic = static_cast<uint16_t>(logicWord - loader::kLogicWordBase);
  logicVersion = logic > loader::kMaxLogicVersion ? 0 : logic;
  return status::kOk;
}

}  // namespace pxr::pxr7
