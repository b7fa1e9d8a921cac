/*
 * Carries link frames as datagrams over a connected, non-blocking socket. NetOpen resolves the
 * address and connects, and NetHandshake pings until a 3-byte answer arrives. NetSend and
 * NetReceive move single frames and report each one to the shared observer.
 */
#include "link/net_channel.h"

#include <cstring>

#include "link/status.h"
#include "os/datagram_socket.h"

namespace pxr {

namespace {
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
}

NetChannel::NetChannel(FrameBuffers& frames, DatagramSocket& socket)
    : frames_(frames), socket_(socket) {}

int32_t NetChannel::NetOpen(std::string_view address, uint16_t port) {
  if (!socket_.Startup()) return status::kNetFailed;
  uint32_t ip = 0;
  // Tries the dotted form first, then a name lookup; a lookup that yields the broadcast address is
  // refused.
  if (!socket_.ParseDotted(address, ip)) {
    if (!socket_.LookupHost(address, ip) || ip == kBroadcast) {
      socket_.Cleanup();
      return status::kInvalidArgument;
    }
  }
  if (!socket_.Create()) {
    socket_.Cleanup();
    return status::kNetFailed;
  }
  // Each failure undoes only the steps already taken: Close after Create, and Cleanup after
  // Startup.
  if (!socket_.SetNonBlocking() || !socket_.Connect(ip, port)) {
    socket_.Close();
    socket_.Cleanup();
    return status::kNetFailed;
  }
  return status::kOk;
}

int32_t NetChannel::NetSend(const uint8_t* frame, int32_t length) {
  if (frames_.observer) frames_.observer->OnFrameSent(frame, length);
  // A partial send counts as a failure.
  return socket_.Send(frame, length) == length ? status::kOk : status::kNetFailed;
}

int32_t NetChannel::NetReceive(uint32_t timeoutMs, int32_t capacity, uint8_t* buffer) {
  const int ready = socket_.WaitReadable(timeoutMs);
  if (ready == 0) return status::kNetTimeout;
  if (ready < 0) return status::kNetFailed;
  const int32_t n = socket_.Receive(buffer, capacity);
  if (n < 0) return status::kNetFailed;
  // The observer sees only datagrams actually received, never timeouts or errors.
  if (frames_.observer) frames_.observer->OnFrameReceived(buffer, n);
  return n;
}

int32_t NetChannel::NetHandshake() {
  std::memcpy(frames_.transmit, kPingFrame, sizeof kPingFrame);
  for (int i = 0; i < kPingTries; ++i) {
    if (NetSend(frames_.transmit, sizeof kPingFrame) != status::kOk) continue;
    // Any 3-byte datagram counts as the answer. A failed send skips its wait, so the handshake
    // waits at most six times 500 ms.
    if (NetReceive(kPingWaitMs, kFrameBufferSize, frames_.receive) == kPingAnswerLength) {
      return status::kOk;
    }
  }
  return status::kNoAnswer;
}

void NetChannel::NetClose() {
  // Cleanup runs even when the socket is already closed, pairing with the Startup in NetOpen.
  if (socket_.IsOpen()) socket_.Close();
  socket_.Cleanup();
}

}  // namespace pxr
