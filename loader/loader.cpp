/*
 * Reads the PXR9 loader's identity through the shared loader requests and turns the raw reply into
 * a loader version, a firmware version and serial text. It also builds the MAC address text from a
 * serial number. The PXR9 adds only its table of waits and status codes, plus the family code that
 * the firmware word is measured from.
 */
#include "loader/loader.h"

#include <cstring>

#include "link/byte_order.h"
#include "link/link.h"
#include "link/status.h"
#include "os/clock.h"

namespace pxr {

// Takes at most six characters, so a serial text of four characters gives a ten-character result.
std::string MacAddressText(const std::string& serialText) {
  return "029A4E" + serialText.substr(0, 6);
}

namespace pxr9 {

namespace {
constexpr LoaderTable kTable = {
    .waitMs = {.hello = 100, .readFlash = 100, .erase = 10000, .program = 1000, .start = 200},
    .codes = {.wrongReply = status::kUnexpectedReply, .programTooLong = status::kInvalidArgument}};
}  // namespace

Loader::Loader(Link& link, Clock& clock, uint8_t familyCode)
    : LoaderRequests(link, clock, kTable), familyCode_(familyCode) {}

int32_t Loader::LoaderReadIdentity(uint16_t& loaderVersion, uint16_t& firmwareVersion,
                                   std::string& serialText) {
  const int32_t n = RequestIdentity();
  if (n < 0) return n;
  // A reply of any other length counts as no identity: both versions become 0, serialText keeps
  // its old value and the call still succeeds.
  if (n != loader::kIdentityReplyLength) {
    loaderVersion = 0;
    firmwareVersion = 0;
    return status::kOk;
  }
  if (!Echoes(pxr::loader::kReadIdentity)) return status::kUnexpectedReply;
  const uint8_t* reply = Reply();
  uint16_t word = 0;
  GetU16BE(reply + loader::kLoaderVersionOffset, loaderVersion);
  GetU16BE(reply + loader::kFirmwareWordOffset, word);
  // The serial text is whatever the eight bytes hold; it is shown and stored as text, so a NUL
  // among them simply ends it early.
  serialText.assign(reinterpret_cast<const char*>(reply + loader::kSerialTextOffset),
                    loader::kSerialTextLength);
  serialText.resize(std::strlen(serialText.c_str()));
  // The subtraction wraps in 16 bits. With family code 0x20, word 0x2007 gives 7, while word
  // 0x1F07 wraps to 0xFF07 and so reads as 0.
  const uint16_t relative = static_cast<uint16_t>(word - (uint16_t{familyCode_} << 8));
  firmwareVersion = relative <= 255 ? relative : 0;
  return status::kOk;
}

}  // namespace pxr9
}  // namespace pxr
