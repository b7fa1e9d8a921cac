// The probe's side of a serial line, played with a fuzzer's bytes: every frame the host sends is
// answered from the next bytes of the input, as a well-framed reply of any length and header, a
// reply that echoes the request's code at a length the host may expect, raw line bytes (framing
// errors, stray DLEs), or silence. Time is virtual, so no wait ever sleeps; when the input is
// used up the probe falls silent and every procedure ends on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_framing.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"

namespace pxr::fuzz {

class FuzzClock final : public Clock {
 public:
  uint32_t TickMs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_ = 0;
};

// Reads the input front to back; zeros once it is used up.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FuzzSerialPort final : public SerialPort {
 public:
  // Gives a reply length the host would accept for a request payload.
  using ExpectedLength = int32_t (*)(const std::vector<uint8_t>& request);

  FuzzSerialPort(FuzzClock& clock, InputBytes& input, ExpectedLength expected)
      : clock_(clock), input_(input), expected_(expected) {}

  bool Open(std::string_view) override {
    open_ = true;
    return true;
  }
  bool SetSpeed(uint32_t baud) override { return baud != 0 && (input_.Byte() & 0x1F) != 0x1F; }
  int ReadByte(uint8_t& byte, uint32_t waitMs) override {
    if (line_.empty()) {
      clock_.Advance(waitMs);
      return 0;
    }
    byte = line_.front();
    line_.pop_front();
    return 1;
  }
  int32_t Write(const uint8_t* data, int32_t count) override {
    if (count < 0 || count > static_cast<int32_t>(FramedSize(1500))) std::abort();
    for (int32_t i = 0; i < count; ++i) Feed(data[i]);
    return count;
  }
  bool ClearError() override { return true; }
  void PurgeInput() override { line_.clear(); }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  PortError LastError() const override { return PortError::kNone; }
  std::string LastDevice() const override { return "fuzz"; }

 private:
  // Decodes DLE STX ... DLE ETX frames the host writes; answers each complete one.
  void Feed(uint8_t b) {
    constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
    if (!inFrame_) {
      if (dle_ && b == kStx) {
        inFrame_ = true;
        frame_.clear();
      }
      dle_ = b == kDle && !dle_;
      return;
    }
    if (dle_) {
      dle_ = false;
      if (b == kEtx) {
        inFrame_ = false;  // the checksum byte that follows is passed over
        Answer(frame_);
        return;
      }
      if (b != kDle) {
        inFrame_ = false;
        return;
      }
      frame_.push_back(b);
      return;
    }
    if (b == kDle) {
      dle_ = true;
      return;
    }
    if (frame_.size() < 4096) frame_.push_back(b);
  }

  void Answer(const std::vector<uint8_t>& request) {
    if (input_.Empty()) return;
    const uint8_t mode = input_.Byte();
    std::vector<uint8_t> payload;
    uint8_t head = 0;
    switch (mode & 3) {
      case 0:  // silence
        return;
      case 1: {  // raw line bytes
        const size_t n = input_.Byte();
        for (size_t i = 0; i < n; ++i) line_.push_back(input_.Byte());
        return;
      }
      case 2: {  // a reply of any length and header
        head = input_.Byte();
        const size_t n = input_.Word() % 1600;
        for (size_t i = 0; i < n; ++i) payload.push_back(input_.Byte());
        break;
      }
      default: {  // a plausible reply: the request's payload code, the length the host expects
        const std::vector<uint8_t> body(request.begin() + (request.size() >= 2 ? 2 : 0),
                                        request.end());
        int32_t n = expected_(body);
        if (mode & 4) n += static_cast<int8_t>(input_.Byte()) % 3;
        if (n < 0) n = 0;
        if (!body.empty() && n > 0) payload.push_back(body[0]);
        while (static_cast<int32_t>(payload.size()) < n) {
          // Mostly the characters a logic read returns, or the byte the fuzzer gives.
          const uint8_t b = input_.Byte();
          payload.push_back(mode & 8 ? static_cast<uint8_t>('0' + (b & 1)) : b);
        }
        // The request's sequence bits, as a loader that keeps count answers.
        head = static_cast<uint8_t>((request.empty() ? 0 : request[0] & 0xC0) |
                                    (mode & 0x40 ? 0x08 : 0x00));  // now and then busy
        break;
      }
    }
    std::vector<uint8_t> frame{static_cast<uint8_t>(head | (payload.size() >> 8)),
                               static_cast<uint8_t>(payload.size() & 0xFF)};
    if (mode & 0x10) frame[1] ^= input_.Byte();  // a length field that may disagree
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (frame.size() > 1600) frame.resize(1600);
    uint8_t framed[FramedSize(1600)];
    const int32_t n = EncodeSerialFrame(frame.data(), static_cast<int32_t>(frame.size()), framed);
    if (mode & 0x20 && n > 4) framed[n - 3] ^= 1;  // a damaged checksum
    line_.insert(line_.end(), framed, framed + n);
  }

  FuzzClock& clock_;
  InputBytes& input_;
  ExpectedLength expected_;
  std::deque<uint8_t> line_;
  std::vector<uint8_t> frame_;
  bool inFrame_ = false;
  bool dle_ = false;
  bool open_ = false;
};

// A network that is never there: the serial line is the only way to the probe here.
class NoSocket final : public DatagramSocket {
 public:
  bool Startup() override { return false; }
  void Cleanup() override {}
  bool ParseDotted(std::string_view, uint32_t&) override { return false; }
  bool LookupHost(std::string_view, uint32_t&) override { return false; }
  bool Create() override { return false; }
  bool SetNonBlocking() override { return false; }
  bool Connect(uint32_t, uint16_t) override { return false; }
  int32_t Send(const uint8_t*, int32_t) override { return -1; }
  int WaitReadable(uint32_t) override { return -1; }
  int32_t Receive(uint8_t*, int32_t) override { return -1; }
  void Close() override {}
  bool IsOpen() const override { return false; }
};

}  // namespace pxr::fuzz
