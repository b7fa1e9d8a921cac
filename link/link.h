// The PXR9 probe link: channel spec, open/close, and the request/reply transaction.
//
// A program creates one Link and passes it by reference; it owns the link state with its fixed
// 1500-byte transmit and receive buffers, and nothing on the transaction path allocates.
// Status codes: see link/status.h. After a transaction fails for want of a valid reply (-1201)
// every further transaction returns -1201 at once until LinkOpen succeeds again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "link/frame.h"
#include "link/net_channel.h"
#include "link/request_link.h"
#include "link/serial_channel.h"
#include "link/status.h"

namespace pxr {

class Clock;
class DatagramSocket;
class SerialPort;

// A channel spec split into its words.
struct ChannelSpec {
  enum class Kind { kInvalid, kSerial, kNetwork };
  static constexpr uint32_t kDefaultSpeed = 115200;
  Kind kind = Kind::kInvalid;
  std::string_view device;   // serial: the device name as written
  uint32_t speed = 0;        // serial: baud (115200 when not given)
  std::string_view address;  // network: the probe's address
};

// Parses a channel spec: its first 80 characters, split at runs of spaces into at most
// three words. "COM..." or a backslash or a "/" path = serial, "NETWORK addr" = network.
ChannelSpec ParseChannelSpec(std::string_view spec);

namespace pxr9 {

class Link final : public RequestLink {
 public:
  static constexpr int kHandshakeTries = 3;
  // The serial handshake: a bare ping at the requested speed first, 300 ms after each wake-up
  // and after the speed change.
  static constexpr SerialHandshakeTable kHandshake = {
      .wakeUpBeforeDirectTry = false, .wakeUpSettleMs = 300, .speedChangeSettleMs = 300};
  static constexpr int kMaxSends = 5;
  static constexpr uint32_t kSerialExtraWaitMs = 200;
  static constexpr uint32_t kNetExtraWaitMs = 100;
  static constexpr uint32_t kDefaultSerialSpeed = ChannelSpec::kDefaultSpeed;

  Link(SerialPort& port, DatagramSocket& socket, Clock& clock);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The status of a handshake's end: -1201 no answer at any speed, -1001 the speed change
  // unanswered, -1205 no answer after it.
  static constexpr SerialHandshakeCodes kHandshakeCodes = {status::kNoAnswer, status::kSerialConfig,
                                                           status::kUnexpectedReply};

  // Closes an open link, then opens and handshakes the channel that the text names. 0 on
  // success; -1001/-1101/-1201/-1202/-1205 as the channel reports.
  int32_t LinkOpen(std::string_view spec);
  // Closes the channel if the link is open. Always 0.
  int32_t LinkClose();
  // Sends one request and waits for its reply, resending up to five times. Returns the reply's
  // payload length (> 0, payload copied to reply) or a negative status.
  int32_t LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                       uint8_t* reply, uint32_t extraTimeoutMs) override;

  bool IsOpen() const { return state_.open; }
  bool IsSerial() const { return state_.serial; }
  uint32_t SerialSpeed() const { return serial_.SerialSpeed(); }
  // While *cancel is true, transactions return -1206 before sending anything (the request
  // under way when it was set is finished first).
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  void SetObserver(LinkObserver* observer) { state_.frames.observer = observer; }

 private:
  void CloseChannel();
  int32_t SendFrame(int32_t length);
  int32_t ReceiveFrame(uint32_t waitMs);

  LinkState state_;
  const std::atomic<bool>* cancel_ = nullptr;
  SerialChannel serial_;
  NetChannel net_;
};

}  // namespace pxr9
}  // namespace pxr
