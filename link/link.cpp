/*
 * Parses channel specs and runs the PXR9 link. LinkOpen picks a serial or network channel from the
 * spec, handshakes it, and resets the sequence and sticky error. LinkTransact frames a request in
 * the shared transmit buffer and sends it. It then reads replies from the receive buffer,
 * resending on silence until a matching reply arrives or the send budget is used up. state_.serial
 * decides which channel each send, receive and close goes to.
 */
#include "link/link.h"

#include <cstring>

#include "link/status.h"
#include "os/serial_port.h"

namespace pxr {

namespace {

// Longer specs are cut to this length before splitting, so any text past 80 characters is ignored.
constexpr size_t kSpecLimit = 80;

// Reads a decimal integer from the leading characters, with an optional sign, as atoi does;
// no digits gives 0. Saturates instead of overflowing.
int32_t LeadingInteger(std::string_view word) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  int64_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10 + (word[i] - '0');
    // Holding the value at INT32_MAX + 1 stops later digits from overflowing. With it,
    // "-2147483648" gives INT32_MIN exactly, while any larger positive number gives INT32_MAX.
    if (value > INT32_MAX) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

ChannelSpec ParseChannelSpec(std::string_view spec) {
  spec = spec.substr(0, kSpecLimit);
  std::string_view words[3];
  int count = 0;
  size_t i = 0;
  // Splits on spaces only, keeping at most three non-empty words. For example, "COM3  9600" gives
  // "COM3" and "9600".
  while (count < 3) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    if (i >= spec.size()) break;
    const size_t start = i;
    while (i < spec.size() && spec[i] != ' ') ++i;
    words[count++] = spec.substr(start, i - start);
  }
  ChannelSpec result;
  if (count == 0) return result;
  const std::string_view first = words[0];
  // words[0] is never empty here. Example: "/dev/ttyUSB0 57600" is serial at 57600, while
  // "NETWORK" alone stays kInvalid.
  if (first.substr(0, 3) == "COM" || first[0] == '\\' || first[0] == '/') {
    result.kind = ChannelSpec::Kind::kSerial;
    result.device = first;
    result.speed =
        count >= 2 ? static_cast<uint32_t>(LeadingInteger(words[1])) : ChannelSpec::kDefaultSpeed;
  } else if (first == "NETWORK" && count >= 2) {
    result.kind = ChannelSpec::Kind::kNetwork;
    result.address = words[1];
  }
  return result;
}

namespace pxr9 {

Link::Link(SerialPort& port, DatagramSocket& socket, Clock& clock)
    : serial_(state_.frames, port, clock), net_(state_.frames, socket) {}

Link::~Link() {
  LinkClose();
}

void Link::CloseChannel() {
  // The serial flag left by the last LinkOpen picks the channel to close.
  if (state_.serial) {
    serial_.SerialClose();
  } else {
    net_.NetClose();
  }
  state_.open = false;
}

int32_t Link::LinkOpen(std::string_view spec) {
  if (state_.open) CloseChannel();
  const ChannelSpec parsed = ParseChannelSpec(spec);
  if (parsed.kind == ChannelSpec::Kind::kSerial) {
    state_.serial = true;
    int32_t rc = serial_.SerialOpen(parsed.device);
    if (rc != status::kOk) return rc;
    // Up to kHandshakeTries (3) handshakes; kHandshakeCodes turns each handshake result into a
    // link status.
    for (int attempt = 0; attempt < kHandshakeTries; ++attempt) {
      rc = kHandshakeCodes.StatusOf(serial_.SerialHandshake(parsed.speed, kHandshake));
      if (rc == status::kOk) break;
    }
    if (rc != status::kOk) {
      serial_.SerialClose();
      return rc;
    }
  } else if (parsed.kind == ChannelSpec::Kind::kNetwork) {
    state_.serial = false;
    int32_t rc = net_.NetOpen(parsed.address, NetChannel::kProbePort);
    if (rc != status::kOk) return rc;
    rc = net_.NetHandshake();
    if (rc != status::kOk) {
      net_.NetClose();
      return rc;
    }
  } else {
    return status::kInvalidArgument;
  }
  // The sequence and the sticky error are reset only after a successful open.
  state_.open = true;
  state_.stickyError = 0;
  state_.sequence = 0;
  return status::kOk;
}

int32_t Link::LinkClose() {
  if (state_.open) CloseChannel();
  return status::kOk;
}

int32_t Link::SendFrame(int32_t length) {
  return state_.serial ? serial_.SerialSendFrame(state_.frames.transmit, length)
                       : net_.NetSend(state_.frames.transmit, length);
}

int32_t Link::ReceiveFrame(uint32_t waitMs) {
  return state_.serial ? serial_.SerialReceiveFrame(waitMs, kFrameBufferSize, state_.frames.receive)
                       : net_.NetReceive(waitMs, kFrameBufferSize, state_.frames.receive);
}

int32_t Link::LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                           uint8_t* reply, uint32_t extraTimeoutMs) {
  if (!state_.open) return status::kNotOpen;
  // Once set, the sticky error is returned at once until LinkOpen succeeds again.
  if (state_.stickyError != 0) return state_.stickyError;
  if (cancel_ != nullptr && cancel_->load()) return status::kCancelled;
  // The unsigned compare also rejects negative lengths: -1 becomes 0xFFFFFFFF, which is above
  // 1498.
  if (static_cast<uint32_t>(requestLength) > static_cast<uint32_t>(kMaxPayload)) {
    return status::kInvalidArgument;
  }

  const uint8_t sequenceBits =
      BuildRequestFrame(state_.frames.transmit, state_.sequence, request, requestLength);
  // Advances once per transaction, not per resend, so that resends carry the same sequence bits.
  // Only the low two bits travel, so a reply to an earlier request is rejected by the sequence
  // check below.
  ++state_.sequence;
  const int32_t frameLength = requestLength + kFrameHeaderSize;

  bool resend = true;
  int sends = 0;
  int32_t sendResult = 0;
  // t doubles after each silent wait. For example, an extra of 100 ms gives 100, 200, 400 and so
  // on, each plus the channel's fixed extra wait.
  uint32_t t = extraTimeoutMs;
  const uint8_t* rx = state_.frames.receive;
  for (;;) {
    if (resend) {
      sendResult = SendFrame(frameLength);
      ++sends;
    }
    if (sendResult == status::kOk) {
      const uint32_t waitMs = state_.serial
                                  ? serial_.ReplyWaitMs(requestLength, t + kSerialExtraWaitMs)
                                  : t + kNetExtraWaitMs;
      const int32_t n = ReceiveFrame(waitMs);
      if (IsBusyReply(rx, n)) {
        // A busy reply toggles resend. After a send, a busy reply means wait again without
        // sending; a second busy reply in a row sends again.
        resend = !resend;
      } else if (n <= 0) {
        // A timeout or receive error doubles the wait and resends.
        t *= 2;
        resend = true;
      } else if (n < kFrameHeaderSize + 1) {
        // Frames that are too short, or that carry another request's sequence bits, are skipped;
        // the link keeps listening without a new send.
        resend = false;
      } else if ((rx[0] & kSequenceMask) != sequenceBits) {
        resend = false;
      } else {
        const int32_t payloadLength = HeaderPayloadLength(rx);
        // A header length that disagrees with the bytes received counts as a damaged reply and is
        // resent.
        if (n - kFrameHeaderSize != payloadLength) {
          resend = true;
        } else if (payloadLength > replyCapacity) {
          return status::kReplyTooLong;
        } else if (payloadLength > 0) {
          std::memcpy(reply, rx + kFrameHeaderSize, payloadLength);
          return payloadLength;
        }
      }
    }
    // Only actual sends count towards kMaxSends (5); waits after busy or skipped frames do not.
    if (sends >= kMaxSends) break;
  }
  // Sets the sticky error, so later transactions fail at once until the link is reopened.
  state_.stickyError = status::kNoAnswer;
  return status::kNoAnswer;
}

}  // namespace pxr9
}  // namespace pxr
