#include "link/pxr7_link.h"

#include <cstring>
#include <string>

#include "link/port_map.h"
#include "link/status.h"

namespace pxr::pxr7 {

Link::Link(SerialPort& port, Clock& clock) : serial_(frames_, port, clock) {}

Link::~Link() {
  LinkClose();
}

int32_t Link::LinkOpenPort(int portIndex, int speedIndex) {
  const std::string device = PortMap::ComName(portIndex + 1);
  return LinkOpen(device, SpeedOfIndex(speedIndex));
}

int32_t Link::LinkOpen(std::string_view device, uint32_t speed) {
  // A link left open would keep its port and no longer be reachable: close it first.
  LinkClose();
  int32_t rc = serial_.SerialOpen(device);
  if (rc != status::kOk) return rc;
  rc = kHandshakeCodes.StatusOf(serial_.SerialHandshake(speed, kHandshake));
  if (rc != status::kOk) {
    serial_.SerialClose();
    return rc;
  }
  sequence_ = 0;
  open_ = true;
  return status::kOk;
}

void Link::LinkClose() {
  if (!open_) return;
  serial_.SerialClose();
  open_ = false;
}

int32_t Link::LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                           uint8_t* reply, uint32_t extraTimeoutMs) {
  if (!open_) return status::kNotOpen7;
  if (cancel_ != nullptr && cancel_->load()) return status::kCancelled;
  if (static_cast<uint32_t>(requestLength) > static_cast<uint32_t>(kMaxPayload)) {
    return status::kRequestTooLong7;
  }

  uint8_t* tx = frames_.transmit;
  BuildRequestFrame(tx, sequence_, request, requestLength);
  ++sequence_;
  const int32_t frameLength = requestLength + kFrameHeaderSize;
  const uint32_t waitMs = serial_.ReplyWaitMs(requestLength, extraTimeoutMs + kExtraWaitMs);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    serial_.SerialPurge();
    if (serial_.SerialSendFrame(tx, frameLength) != status::kOk) continue;
    const int32_t n = serial_.SerialReceiveFrame(waitMs, kFrameBufferSize, frames_.receive);
    if (n <= 0) continue;
    // Only the length bits of a reply count; its sequence bits and busy mark are not examined.
    // A frame shorter than its header has no length field and goes on with the next attempt.
    if (n < kFrameHeaderSize) continue;
    const int32_t payloadLength = HeaderPayloadLength(frames_.receive);
    if (n - kFrameHeaderSize != payloadLength) continue;
    if (payloadLength > replyCapacity) return status::kReplyTooLong7;
    if (payloadLength > 0) std::memcpy(reply, frames_.receive + kFrameHeaderSize, payloadLength);
    return payloadLength;
  }
  return status::kNoAnswer7;
}

}  // namespace pxr::pxr7
