// Serial channel: link frames over a serial port, byte framing, the speed handshake, the reply
// wait.
//
// Status codes: -1001 open/configure/speed, -1002 no byte in time, -1003 port error state lost,
// -1004 bad DLE sequence, -1005 checksum, -1006 frame too long, -1007 write failed, -1201 a ping
// answered with another length. The handshake returns a SerialHandshakeResult, which each
// probe model's link turns into its own status code.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/frame.h"
#include "link/serial_framing.h"
#include "link/serial_speeds.h"

namespace pxr {

class Clock;
class SerialPort;

// How the speed handshake ended.
enum class SerialHandshakeResult {
  kOk,                     // the probe answered the ping at the final speed
  kNoAnswer,               // no ping answered at any speed
  kSpeedChangeUnanswered,  // the speed change was not answered with its 7-byte frame
  kNoAnswerAfterChange,    // no ping answer at the speed the probe named
};

// What the two probe models' handshakes do differently.
struct SerialHandshakeTable {
  // Whether the direct try at the requested speed is preceded by the wake-up bytes and their
  // settle wait (the PXR7) or is a bare ping (the PXR9).
  bool wakeUpBeforeDirectTry;
  // Wait after each wake-up write, whether or not the speed and the write succeeded.
  uint32_t wakeUpSettleMs;
  // Wait between the speed change's answer and the switch to the new speed.
  uint32_t speedChangeSettleMs;
};

// A probe model's status codes for the ways a handshake fails.
struct SerialHandshakeCodes {
  int32_t noAnswer;
  int32_t speedChangeUnanswered;
  int32_t noAnswerAfterChange;

  // 0 for kOk, else the model's code.
  constexpr int32_t StatusOf(SerialHandshakeResult result) const {
    switch (result) {
      case SerialHandshakeResult::kOk:
        return 0;
      case SerialHandshakeResult::kNoAnswer:
        return noAnswer;
      case SerialHandshakeResult::kSpeedChangeUnanswered:
        return speedChangeUnanswered;
      case SerialHandshakeResult::kNoAnswerAfterChange:
        break;
    }
    return noAnswerAfterChange;
  }
};

class SerialChannel {
 public:
  static constexpr uint32_t kOpenSpeed = 9600;
  // A one-byte driver read returns after at most this long, with or without a byte.
  static constexpr uint32_t kDriverReadMs = 110;
  static constexpr uint32_t kHandshakeByteWaitMs = 200;
  // A line byte is 10 bits (start, 8 data, stop).
  static constexpr uint32_t kLineBitsPerByte = 10;
  static constexpr uint32_t kMsPerSecond = 1000;
  // The bytes a reply wait covers besides the request's payload: its header and the longest
  // reply frame.
  static constexpr int32_t kReplyWaitFrameBytes = kFrameHeaderSize + kFrameBufferSize;  // 1502

  SerialChannel(FrameBuffers& frames, SerialPort& port, Clock& clock);

  // Opens and configures the port (9600 baud). 0 or -1001.
  int32_t SerialOpen(std::string_view deviceName);
  // Reconfigures the port's speed and records it as the serial speed. 0 or -1001.
  int32_t SerialSetSpeed(uint32_t baud);
  // Reads one byte, waiting at most timeoutMs beyond the first driver read. 0, -1002 or -1003.
  int32_t SerialReadByte(uint32_t timeoutMs, uint8_t& byte);
  // Writes raw bytes with one write. 0 or -1007.
  int32_t SerialWrite(const uint8_t* bytes, int32_t count);
  // Frames and writes one link frame. 0 or -1007.
  int32_t SerialSendFrame(const uint8_t* frame, int32_t length);
  // Receives one frame into buffer; returns its length or a negative status.
  int32_t SerialReceiveFrame(uint32_t timeoutMs, int32_t capacity, uint8_t* buffer);
  // Brings probe and port to a common speed: the direct try at the requested speed (lowered to
  // the highest the port takes), the speed search with the wake-up bytes, the speed change and
  // the ping at the speed the probe names.
  SerialHandshakeResult SerialHandshake(uint32_t requestedSpeed, const SerialHandshakeTable& table);
  void SerialClose();

  // The port's speed as last set (for the reply waits).
  uint32_t SerialSpeed() const { return speed_; }
  // The per-byte wait for the reply to a request of requestLength payload bytes: the time the
  // request and the longest reply take on the line at the current speed, plus extraMs
  // (unsigned arithmetic, truncating division).
  uint32_t ReplyWaitMs(int32_t requestLength, uint32_t extraMs) const;
  // Sends the ping and waits for its 3-byte answer (200 ms a byte): 0, a channel status, or
  // -1201 for an answer of another length.
  int32_t SerialPing();
  // Discards what the port has received and not yet read.
  void SerialPurge();

 private:
  // Sets the speed, writes the wake-up bytes and waits; true when speed and write succeeded.
  bool WakeUpAt(uint32_t speed, uint32_t settleMs);

  FrameBuffers& frames_;
  SerialPort& port_;
  Clock& clock_;
  uint32_t speed_ = kOpenSpeed;
  uint8_t framed_[FramedSize(kFrameBufferSize)];
};

}  // namespace pxr
