#include "link/pxr7_link.h"

#include <cstring>
#include <string>

#include "link/byte_order.h"
#include "link/serial_framing.h"
#include "link/status.h"
#include "os/clock.h"

namespace pxr::pxr7 {

namespace {
constexpr int kSpeedCount = sizeof Link::kSpeeds / sizeof Link::kSpeeds[0];
}  // namespace

Link::Link(SerialPort& port, Clock& clock) : serial_(frames_, port, clock), clock_(clock) {}

Link::~Link() {
  LinkClose();
}

uint32_t Link::SpeedOfIndex(int speedIndex) {
  return speedIndex >= 0 && speedIndex < kSpeedCount ? kSpeeds[speedIndex] : kSpeeds[0];
}

int32_t Link::LinkOpenPort(int portIndex, int speedIndex) {
  const std::string device = "\\\\.\\COM" + std::to_string(portIndex + 1);
  return LinkOpen(device, SpeedOfIndex(speedIndex));
}

int32_t Link::LinkOpen(std::string_view device, uint32_t speed) {
  // A link left open would keep its port and no longer be reachable: close it first.
  LinkClose();
  int32_t rc = serial_.SerialOpen(device);
  if (rc != status::kOk) return rc;
  rc = Handshake(speed);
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

bool Link::WakeUpAt(uint32_t speed) {
  const bool speedSet = serial_.SerialSetSpeed(speed) == status::kOk;
  const bool written = speedSet && serial_.SerialWrite(kWakeUp, sizeof kWakeUp) == status::kOk;
  DelayMs(clock_, kWakeUpSettleMs);
  return written;
}

int32_t Link::Handshake(uint32_t requestedSpeed) {
  const int highestIndex = serial_.SerialSetSpeed(kSpeeds[kSpeedCount - 1]) == status::kOk
                               ? kSpeedCount - 1
                               : kSpeedCount - 2;
  if (requestedSpeed > kSpeeds[highestIndex]) requestedSpeed = kSpeeds[highestIndex];

  // The loader may already listen at the requested speed.
  if (WakeUpAt(requestedSpeed) && serial_.SerialPing() == status::kOk) return status::kOk;

  bool found = false;
  for (int i = 0; i <= highestIndex && !found; ++i) {
    found = WakeUpAt(kSpeeds[i]) && serial_.SerialPing() == status::kOk;
  }
  if (!found) return status::kNoAnswer7;

  uint8_t* tx = frames_.transmit;
  tx[0] = 0x00;
  tx[1] = kSpeedChangeLength - kFrameHeaderSize;
  PutU32BE(PutU8(tx + 2, kSpeedChangeCode), requestedSpeed);
  if (serial_.SerialSendFrame(tx, kSpeedChangeLength) != status::kOk ||
      serial_.SerialReceiveFrame(SerialChannel::kHandshakeByteWaitMs, kFrameBufferSize,
                                 frames_.receive) != kSpeedChangeLength) {
    return status::kSerialConfig;
  }
  DelayMs(clock_, kWakeUpSettleMs);
  uint32_t newSpeed = 0;
  GetU32BE(frames_.receive + 3, newSpeed);
  if (serial_.SerialSetSpeed(newSpeed) != status::kOk || serial_.SerialPing() != status::kOk) {
    return status::kNoAnswer7;
  }
  return status::kOk;
}

int32_t Link::LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                           uint8_t* reply, uint32_t extraTimeoutMs) {
  if (!open_) return status::kNotOpen7;
  if (cancel_ != nullptr && cancel_->load()) return status::kCancelled;
  if (static_cast<uint32_t>(requestLength) > static_cast<uint32_t>(kMaxPayload)) {
    return status::kRequestTooLong7;
  }

  uint8_t* tx = frames_.transmit;
  tx[0] = static_cast<uint8_t>(kRequestMark | ((sequence_ & 3) << 6) | (requestLength >> 8));
  tx[1] = static_cast<uint8_t>(requestLength & 0xFF);
  if (requestLength > 0) std::memcpy(tx + kFrameHeaderSize, request, requestLength);
  ++sequence_;
  const int32_t frameLength = requestLength + kFrameHeaderSize;
  const uint32_t speed = serial_.SerialSpeed() ? serial_.SerialSpeed() : 1;
  const uint32_t waitMs =
      static_cast<uint32_t>(requestLength + 1502) * 10000u / speed + extraTimeoutMs + kExtraWaitMs;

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
