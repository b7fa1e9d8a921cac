#include "frontend/model_detect.h"

#include "link/byte_order.h"
#include "link/frame.h"
#include "link/link.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "os/clock.h"
#include "os/serial_port.h"

namespace pxr {

namespace {

constexpr uint8_t kHello = 0x72;
constexpr uint8_t kReadIdentity = 0x64;
constexpr uint32_t kHelloWaitMs = 100;
constexpr uint32_t kIdentityWaitMs = 1000;
constexpr uint32_t kRestartPauseMs = 1000;
constexpr int32_t kPxr9IdentityLength = 21;
constexpr int32_t kPxr7IdentityLength = 15;
constexpr int32_t kPxr7LongIdentityLength = 17;
constexpr uint8_t kMpc85xxFamily = 0x27;
constexpr uint8_t kPpcFamily = 0x13;

// 0x72, then 0x64, on either model's link; classifies the identity.
template <class AnyLink>
DetectedProbe ReadIdentity(AnyLink& link, Clock& clock) {
  uint8_t request[1];
  uint8_t reply[kFrameBufferSize];
  request[0] = kHello;
  int32_t n = link.LinkTransact(1, request, kFrameBufferSize, reply, kHelloWaitMs);
  DetectedProbe probe;
  if (n < 0) {
    probe.status = n;
    return probe;
  }
  if (n > 0 && reply[0] == kHello) {
    DelayMs(clock, kRestartPauseMs);
    probe.status = status::kLoaderRestart;
    return probe;
  }
  request[0] = kReadIdentity;
  n = link.LinkTransact(1, request, kFrameBufferSize, reply, kIdentityWaitMs);
  if (n < 0) {
    probe.status = n;
    return probe;
  }
  return ClassifyIdentityReply(reply, n);
}

}  // namespace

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
  const bool pxr9 = length == kPxr9IdentityLength;
  const bool pxr7 = length == kPxr7IdentityLength || length == kPxr7LongIdentityLength;
  if ((!pxr9 && !pxr7) || reply[0] != kReadIdentity) {
    probe.status = status::kUnexpectedReply;
    return probe;
  }
  GetU16BE(reply + 1, probe.loaderVersion);
  GetU16BE(reply + 3, probe.firmwareWord);
  if (pxr9) {
    probe.model = ProbeModel::kPxr9;
    probe.profile = ProfileOfFirmwareWord(probe.firmwareWord);
    probe.serialText.assign(reinterpret_cast<const char*>(reply + 9), 8);
  } else {
    probe.model = ProbeModel::kPxr7;
    GetU16BE(reply + 5, probe.logicWord);
    probe.serialText.assign(reinterpret_cast<const char*>(reply + 7), length - 7);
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
  if (probe.status == status::kOk && probe.model != ProbeModel::kPxr9) {
    probe.status = status::kUnexpectedReply;
  }
  if (link.IsSerial()) probe.speed = link.SerialSpeed();
  return probe;
}

}  // namespace pxr
