/*
 * Tells the two probe models apart by the reply to the shared identity request. AnyModelIdentity
 * sends the request through LoaderRequests with a table that only sets the hello wait.
 * ClassifyIdentityReply decides the model from the reply's length and reads the versions, the PXR9
 * profile and the serial text. DetectSerialModel retries this over a PXR7 serial link, opening and
 * closing the port on each attempt. DetectPxr9Profile runs it once on an open PXR9 link.
 */
#include "frontend/model_detect.h"

#include "link/byte_order.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/loader.h"
#include "loader/loader_requests.h"
#include "loader/pxr7_loader.h"
#include "os/clock.h"
#include "os/serial_port.h"

namespace pxr {

namespace {

constexpr uint8_t kMpc85xxFamily = 0x27;
constexpr uint8_t kPpcFamily = 0x13;

// The shared identity requests (0x72, then 0x64) on either model's link, under the longer of
// the two models' hello waits; the reply is classified, not read as one model's.
class AnyModelIdentity final : public LoaderRequests {
 public:
  // The table is static, so the base class can keep referring to it for the object's lifetime.
  AnyModelIdentity(RequestLink& link, Clock& clock) : LoaderRequests(link, clock, kTable) {}

  DetectedProbe Read() {
    const int32_t n = RequestIdentity();
    // A negative result is a status; otherwise it is the reply's length.
    if (n < 0) {
      DetectedProbe probe;
      probe.status = n;
      return probe;
    }
    return ClassifyIdentityReply(Reply(), n);
  }

 private:
  // Only the hello wait is used; the others belong to requests detection never sends.
  static constexpr LoaderTable kTable{
      .waitMs = {.hello = 100, .readFlash = 0, .erase = 0, .program = 0, .start = 0},
      .codes = {.wrongReply = status::kUnexpectedReply,
                .programTooLong = status::kUnexpectedReply}};
};

DetectedProbe ReadIdentity(RequestLink& link, Clock& clock) {
  return AnyModelIdentity(link, clock).Read();
}

}  // namespace

// The family is the high byte: 0x2705 gives 0x27, which is kMpc85xxFamily. A word of 0 is unknown
// whatever its high byte would say.
Pxr9Profile ProfileOfFirmwareWord(uint16_t firmwareWord) {
  if (firmwareWord == 0) return Pxr9Profile::kUnknown;
  switch (firmwareWord >> 8) {
    case kMpc85xxFamily:
      return Pxr9Profile::kMpc85xx;
    case kPpcFamily:
      return Pxr9Profile::kPpc;
    default:
      return Pxr9Profile::kUnknown;
  }
}

std::string_view ModelKey(ProbeModel model, Pxr9Profile profile) {
  if (model == ProbeModel::kPxr7) return "pxr7";
  // An empty view stands for a model or profile without a key.
  if (model != ProbeModel::kPxr9) return {};
  switch (profile) {
    case Pxr9Profile::kMpc85xx:
      return "pxr9";
    case Pxr9Profile::kPpc:
      return "pxr9-ppc";
    default:
      return {};
  }
}

DetectedProbe ClassifyIdentityReply(const uint8_t* reply, int32_t length) {
  DetectedProbe probe;
  const bool pxr9 = length == pxr9::loader::kIdentityReplyLength;
  const bool pxr7 = length == pxr7::loader::kIdentityReplyLength ||
                    length == pxr7::loader::kLongIdentityReplyLength;
  // The short-circuit means the echo byte is only read once the length matches one of the known
  // reply lengths.
  if ((!pxr9 && !pxr7) || reply[loader::kEchoOffset] != loader::kReadIdentity) {
    probe.status = status::kUnexpectedReply;
    return probe;
  }
  // Both models' replies begin with the loader version and the firmware word.
  GetU16BE(reply + pxr9::loader::kLoaderVersionOffset, probe.loaderVersion);
  GetU16BE(reply + pxr9::loader::kFirmwareWordOffset, probe.firmwareWord);
  // A reply of the PXR9 length is taken as PXR9; only the other accepted lengths are read as PXR7.
  if (pxr9) {
    probe.model = ProbeModel::kPxr9;
    probe.profile = ProfileOfFirmwareWord(probe.firmwareWord);
    probe.serialText.assign(reinterpret_cast<const char*>(reply + pxr9::loader::kSerialTextOffset),
                            pxr9::loader::kSerialTextLength);
  } else {
    probe.model = ProbeModel::kPxr7;
    GetU16BE(reply + pxr7::loader::kLogicWordOffset, probe.logicWord);
    // The PXR7 serial text runs to the reply's end, so its length differs between the two PXR7
    // reply lengths.
    probe.serialText.assign(reinterpret_cast<const char*>(reply + pxr7::loader::kSerialTextOffset),
                            length - pxr7::loader::kSerialTextOffset);
  }
  return probe;
}

DetectedProbe DetectSerialModel(SerialPort& port, Clock& clock, std::string_view device,
                                uint32_t speed, int attempts) {
  pxr7::Link link(port, clock);
  DetectedProbe probe;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int32_t rc = link.LinkOpen(device, speed);
    if (rc == status::kOk) {
      probe = ReadIdentity(link, clock);
      probe.speed = link.SerialSpeed();
      link.LinkClose();
      // Only no answer or a loader restart leads to another attempt. Success and every other
      // status end the loop with this probe.
      if (probe.status != status::kNoAnswer7 && probe.status != status::kLoaderRestart) break;
      continue;
    }
    probe.status = rc;
    // A port that cannot be opened stays so; a line where nothing answered may be tried again.
    if (port.LastError() != PortError::kNone) break;
  }
  return probe;
}

DetectedProbe DetectPxr9Profile(pxr9::Link& link, Clock& clock) {
  DetectedProbe probe = ReadIdentity(link, clock);
  // An answer that classifies as PXR7 keeps its model and fields but is reported as an unexpected
  // reply.
  if (probe.status == status::kOk && probe.model != ProbeModel::kPxr9) {
    probe.status = status::kUnexpectedReply;
  }
  if (link.IsSerial()) probe.speed = link.SerialSpeed();
  return probe;
}

}  // namespace pxr
