/*
 * Carries link frames over the serial port. Sent frames are encoded into framed_ and written with
 * one write. Received frames are parsed byte by byte: DLE STX, the payload with each DLE doubled,
 * DLE ETX, then an XOR checksum byte. SerialReadByte underlies every receive and turns driver
 * timeouts and error states into statuses. The handshake sets speeds, writes wake-up bytes, pings,
 * and sends a speed change whose answer names the final speed. The transmit and receive buffers
 * are the owning link's FrameBuffers, so a ping or handshake overwrites them.
 */
#include "link/serial_channel.h"

#include <cstring>

#include "link/byte_order.h"
#include "link/status.h"
#include "os/clock.h"
#include "os/serial_port.h"

namespace pxr {

SerialChannel::SerialChannel(FrameBuffers& frames, SerialPort& port, Clock& clock)
    : frames_(frames), port_(port), clock_(clock) {}

int32_t SerialChannel::SerialOpen(std::string_view deviceName) {
  if (!port_.Open(deviceName)) return status::kSerialConfig;
  // The recorded speed goes back to 9600 on each open, so reply waits after a reopen are not
  // computed from the previous session's speed.
  speed_ = kOpenSpeed;
  return status::kOk;
}

int32_t SerialChannel::SerialSetSpeed(uint32_t baud) {
  if (!port_.IsOpen()) return status::kSerialConfig;
  // speed_ is recorded before the port is asked, so a refused speed still shows in SerialSpeed and
  // in ReplyWaitMs.
  speed_ = baud;
  return port_.SetSpeed(baud) ? status::kOk : status::kSerialConfig;
}

int32_t SerialChannel::SerialReadByte(uint32_t timeoutMs, uint8_t& byte) {
  // One driver read of at most 110 ms comes first, and the timer starts only after it, so the
  // whole call can take about 110 ms plus timeoutMs.
  if (port_.ReadByte(byte, kDriverReadMs) == 1) return status::kOk;
  const uint32_t start = clock_.TickMs();
  for (;;) {
    // The port's error state is cleared on each pass; if it cannot be cleared, the read ends with
    // -1003 instead of waiting out the time.
    if (!port_.ClearError()) return status::kSerialPortFailed;
    const uint32_t elapsed = clock_.TickMs() - start;
    // The loop ends only once elapsed exceeds timeoutMs. With timeoutMs 200 and 50 ms gone, the
    // next read waits 151 ms, which carries it past the limit for the next check.
    if (elapsed > timeoutMs) return status::kSerialTimeout;
    // Wait for the rest of the time in one go instead of one driver interval at a time; the
    // outcome is the same, with fewer wake-ups.
    if (port_.ReadByte(byte, timeoutMs - elapsed + 1) == 1) return status::kOk;
  }
}

int32_t SerialChannel::SerialWrite(const uint8_t* bytes, int32_t count) {
  // A short write also counts as a failure, but only a negative result clears the port's error
  // state.
  const int32_t written = port_.Write(bytes, count);
  if (written == count) return status::kOk;
  if (written < 0) port_.ClearError();
  return status::kSerialWrite;
}

int32_t SerialChannel::SerialSendFrame(const uint8_t* frame, int32_t length) {
  // The length is checked against the raw buffer size because framed_ is sized
  // FramedSize(kFrameBufferSize). The observer sees the unencoded frame even when the write then
  // fails.
  if (length < 0 || length > kFrameBufferSize) return status::kSerialWrite;
  if (frames_.observer) frames_.observer->OnFrameSent(frame, length);
  const int32_t n = EncodeSerialFrame(frame, length, framed_);
  return SerialWrite(framed_, n);
}

int32_t SerialChannel::SerialReceiveFrame(uint32_t timeoutMs, int32_t capacity, uint8_t* buffer) {
  uint8_t b = 0;
  // Hunt for DLE STX. Read errors other than the timeout are passed over like stray bytes; a
  // port whose error state can no longer be cleared ends the hunt with -1003 inside the read.
  int32_t rc = SerialReadByte(timeoutMs, b);
  for (;;) {
    // Only the timeout and a lost error state end the hunt; other read statuses are skipped like
    // stray bytes.
    if (rc == status::kSerialTimeout || rc == status::kSerialPortFailed) return rc;
    // After DLE, only STX starts the frame. Any other byte, a second DLE too, is dropped along
    // with the DLE, and the hunt reads on.
    if (rc == status::kOk && b == kDle) {
      rc = SerialReadByte(timeoutMs, b);
      if (rc == status::kSerialTimeout || rc == status::kSerialPortFailed) return rc;
      if (rc == status::kOk && b == kStx) break;
    }
    rc = SerialReadByte(timeoutMs, b);
  }

  // count and checksum cover the unescaped payload. A payload byte A followed by a data DLE
  // arrives as A DLE DLE, is stored as A DLE, and gives checksum A xor DLE.
  int32_t count = 0;
  uint8_t checksum = 0;
  // Once the frame has started, every read failure, not just the timeout, ends the receive with
  // its status.
  if ((rc = SerialReadByte(timeoutMs, b)) != status::kOk) return rc;
  for (;;) {
    if (b == kDle) {
      if ((rc = SerialReadByte(timeoutMs, b)) != status::kOk) return rc;
      if (b == kEtx) break;
      if (b != kDle) return status::kSerialBadEscape;
    }
    // The capacity is checked before each store, so capacity 0 accepts only an empty frame.
    if (count >= capacity) return status::kSerialOverflow;
    buffer[count++] = b;
    checksum ^= b;
    if ((rc = SerialReadByte(timeoutMs, b)) != status::kOk) return rc;
  }

  uint8_t received = 0;
  // The checksum byte follows DLE ETX and is itself doubled when it equals DLE.
  if ((rc = SerialReadByte(timeoutMs, received)) != status::kOk) return rc;
  if (received == kDle) {
    if ((rc = SerialReadByte(timeoutMs, b)) != status::kOk) return rc;
    if (b != kDle) return status::kSerialBadEscape;
  }
  if (received != checksum) return status::kSerialChecksum;
  // The observer sees only frames that passed the escape and checksum checks.
  if (frames_.observer) frames_.observer->OnFrameReceived(buffer, count);
  return count;
}

int32_t SerialChannel::SerialPing() {
  std::memcpy(frames_.transmit, kPingFrame, sizeof kPingFrame);
  int32_t rc = SerialSendFrame(frames_.transmit, sizeof kPingFrame);
  if (rc != status::kOk) return rc;
  rc = SerialReceiveFrame(kHandshakeByteWaitMs, kFrameBufferSize, frames_.receive);
  // A frame of any other length, an empty one included, gives -1201; channel statuses pass through
  // unchanged.
  if (rc == kPingAnswerLength) return status::kOk;
  return rc < 0 ? rc : status::kNoAnswer;
}

uint32_t SerialChannel::ReplyWaitMs(int32_t requestLength, uint32_t extraMs) const {
  // A zero speed counts as 1 so the division cannot fault. For example, 100 request bytes at 9600
  // baud with extraMs 200 give (100 + 1502) * 10000 / 9600 = 1668, plus 200, so 1868 ms.
  const uint32_t speed = speed_ ? speed_ : 1;
  return static_cast<uint32_t>(requestLength + kReplyWaitFrameBytes) *
             (kLineBitsPerByte * kMsPerSecond) / speed +
         extraMs;
}

bool SerialChannel::WakeUpAt(uint32_t speed, uint32_t settleMs) {
  const bool speedSet = SerialSetSpeed(speed) == status::kOk;
  const bool woken = speedSet && SerialWrite(kWakeUp, sizeof kWakeUp) == status::kOk;
  // The settle wait runs even when the speed or the write failed, so each search step takes at
  // least settleMs.
  DelayMs(clock_, settleMs);
  return woken;
}

SerialHandshakeResult SerialChannel::SerialHandshake(uint32_t requestedSpeed,
                                                     const SerialHandshakeTable& table) {
  // If the port refuses 115200, 57600 becomes the highest without being tried. Requests are then
  // capped at 57600, and the search stops there.
  int highestIndex = kSerialSpeedCount - 1;
  if (SerialSetSpeed(kSerialSpeeds[highestIndex]) != status::kOk)
    highestIndex = kSerialSpeedCount - 2;
  const uint32_t highest = kSerialSpeeds[highestIndex];
  if (requestedSpeed > highest) requestedSpeed = highest;

  // Direct try: the probe may already listen at the requested speed.
  const bool ready = table.wakeUpBeforeDirectTry ? WakeUpAt(requestedSpeed, table.wakeUpSettleMs)
                                                 : SerialSetSpeed(requestedSpeed) == status::kOk;
  // A direct answer skips both the search and the speed change.
  if (ready && SerialPing() == status::kOk) return SerialHandshakeResult::kOk;

  bool found = false;
  // The search goes slowest first and stops at the first answered ping, leaving the port at that
  // speed for the speed change.
  for (int i = 0; i <= highestIndex && !found; ++i) {
    found = WakeUpAt(kSerialSpeeds[i], table.wakeUpSettleMs) && SerialPing() == status::kOk;
  }
  if (!found) return SerialHandshakeResult::kNoAnswer;

  // The speed change frame is a zero byte, the payload length, the change code, then the requested
  // speed in big-endian order. The answer must be exactly kSpeedChangeLength bytes long.
  uint8_t* tx = frames_.transmit;
  tx[0] = 0x00;
  tx[1] = kSpeedChangeLength - kFrameHeaderSize;
  PutU32BE(PutU8(tx + 2, kSpeedChangeCode), requestedSpeed);
  if (SerialSendFrame(tx, kSpeedChangeLength) != status::kOk ||
      SerialReceiveFrame(kHandshakeByteWaitMs, kFrameBufferSize, frames_.receive) !=
          kSpeedChangeLength) {
    return SerialHandshakeResult::kSpeedChangeUnanswered;
  }
  DelayMs(clock_, table.speedChangeSettleMs);
  uint32_t newSpeed = 0;
  // The speed switched to is the one the probe's answer names, read big-endian, not the one
  // requested.
  GetU32BE(frames_.receive + kSpeedChangeSpeedOffset, newSpeed);
  if (SerialSetSpeed(newSpeed) != status::kOk || SerialPing() != status::kOk) {
    return SerialHandshakeResult::kNoAnswerAfterChange;
  }
  return SerialHandshakeResult::kOk;
}

void SerialChannel::SerialClose() {
  // speed_ is left as it was; only SerialOpen resets it.
  port_.Close();
}

void SerialChannel::SerialPurge() {
  port_.PurgeInput();
}

}  // namespace pxr
