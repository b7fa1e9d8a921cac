// The PXR7 link: the older probe model's open sequence, handshake and request/reply transaction
// over the serial channel (the PXR7 has no network channel).
//
// A program creates one Link and passes it by reference; it owns its own frame buffers, and
// nothing on the transaction path allocates. Status codes: -1001..-1007 from the serial channel
// (-1001 also when the speed change fails), -3001 no valid answer, -3002 request too long,
// -3003 link not open, -3004 reply longer than the caller's capacity. There is no sticky error.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "link/frame.h"
#include "link/request_link.h"
#include "link/serial_channel.h"
#include "link/status.h"

namespace pxr {

class Clock;
class SerialPort;

namespace pxr7 {

class Link final : public RequestLink {
 public:
  static constexpr int kAttempts = 3;
  static constexpr uint32_t kExtraWaitMs = 200;
  // The handshake: the wake-up bytes and 300 ms also before the ping at the requested speed,
  // 300 ms after the speed change.
  static constexpr SerialHandshakeTable kHandshake = {
      .wakeUpBeforeDirectTry = true, .wakeUpSettleMs = 300, .speedChangeSettleMs = 300};

  Link(SerialPort& port, Clock& clock);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // LinkOpen on "\\.\COMn" with n = portIndex + 1, at the speed of speedIndex.
  int32_t LinkOpenPort(int portIndex, int speedIndex);
  // Closes an open link first, then opens the port and runs the PXR7 handshake once. 0 or
  // -1001..-1007, -3001.
  int32_t LinkOpen(std::string_view device, uint32_t speed);
  void LinkClose();
  // Sends one request and waits for its reply, up to 3 attempts, the port's input purged before
  // each. Returns the reply's payload length (0 or more, copied to reply) or a negative status.
  int32_t LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                       uint8_t* reply, uint32_t extraTimeoutMs) override;

  bool IsOpen() const { return open_; }
  uint32_t SerialSpeed() const { return serial_.SerialSpeed(); }
  // While *cancel is true, transactions return -1206 before sending anything (the request
  // under way when it was set is finished first).
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  void SetObserver(LinkObserver* observer) { frames_.observer = observer; }

  // The speed of the older dialog's Speed list index (9600 for an index outside the list).
  static uint32_t SpeedOfIndex(int speedIndex) { return SerialSpeedOfIndex(speedIndex); }
  // The status of a handshake's end: -3001 no answer at any speed or after the speed
  // change, -1001 the speed change unanswered.
  static constexpr SerialHandshakeCodes kHandshakeCodes = {
      status::kNoAnswer7, status::kSerialConfig, status::kNoAnswer7};

 private:
  FrameBuffers frames_;
  const std::atomic<bool>* cancel_ = nullptr;
  SerialChannel serial_;
  bool open_ = false;
  uint8_t sequence_ = 0;
};

}  // namespace pxr7
}  // namespace pxr
