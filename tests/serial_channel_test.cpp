// Serial byte framing, frame reception and the speed handshake, on scripted ports.
#include <gtest/gtest.h>

#include "link/link.h"
#include "link/pxr7_link.h"
#include "link/serial_channel.h"
#include "link/serial_framing.h"
#include "link/status.h"
#include "tests/support/scripted_port.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ByteQueuePort;
using test::SimLinePort;
using test::VirtualClock;

Bytes Encode(const Bytes& frame) {
  uint8_t out[FramedSize(kFrameBufferSize)];
  const int32_t n = EncodeSerialFrame(frame.data(), static_cast<int32_t>(frame.size()), out);
  return Bytes(out, out + n);
}

TEST(SerialFraming, EncodesFrames) {
  struct Case {
    const char* name;
    Bytes frame;
    Bytes framed;
  } cases[] = {
      {"ping", {0x00, 0x01, 0x01}, {0x10, 0x02, 0x00, 0x01, 0x01, 0x10, 0x03, 0x00}},
      {"speed change to 115200",
       {0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00},
       {0x10, 0x02, 0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00, 0x10, 0x03, 0xC5}},
      {"DLE bytes doubled",
       {0x10, 0x01, 0x10},
       {0x10, 0x02, 0x10, 0x10, 0x01, 0x10, 0x10, 0x10, 0x03, 0x01}},
      {"checksum 0x10 doubled",
       {0x10, 0x00},
       {0x10, 0x02, 0x10, 0x10, 0x00, 0x10, 0x03, 0x10, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.frame), c.framed);
  }
}

class SerialReceiveTest : public ::testing::Test {
 protected:
  SerialReceiveTest() : port_(clock_), channel_(state_, port_, clock_) { port_.Open("COM1"); }
  int32_t Receive(const Bytes& bytes, int32_t capacity = kFrameBufferSize) {
    port_.input.clear();
    port_.Queue(bytes);
    received_.clear();
    const int32_t n = channel_.SerialReceiveFrame(200, capacity, buffer_);
    if (n > 0) received_.assign(buffer_, buffer_ + n);
    return n;
  }

  VirtualClock clock_;
  FrameBuffers state_;
  ByteQueuePort port_;
  SerialChannel channel_;
  uint8_t buffer_[kFrameBufferSize];
  Bytes received_;
};

TEST_F(SerialReceiveTest, Table) {
  struct Case {
    const char* name;
    Bytes input;
    int32_t result;
    Bytes frame;
  } cases[] = {
      {"plain frame", {0x10, 0x02, 0x00, 0x01, 0x01, 0x10, 0x03, 0x00}, 3, {0x00, 0x01, 0x01}},
      {"noise before the start", {0xFF, 0x00, 0x03, 0x10, 0x02, 0x41, 0x10, 0x03, 0x41}, 1, {0x41}},
      {"doubled DLE is one data byte",
       {0x10, 0x02, 0x10, 0x10, 0x01, 0x10, 0x03, 0x11},
       2,
       {0x10, 0x01}},
      {"doubled checksum 0x10",
       {0x10, 0x02, 0x10, 0x10, 0x00, 0x10, 0x03, 0x10, 0x10},
       2,
       {0x10, 0x00}},
      {"stray 10 10 02 does not start a frame",
       {0x10, 0x10, 0x02, 0x10, 0x02, 0x07, 0x10, 0x03, 0x07},
       1,
       {0x07}},
      {"DLE then other byte inside",
       {0x10, 0x02, 0x01, 0x10, 0x05, 0x10, 0x03, 0x00},
       status::kSerialBadEscape,
       {}},
      {"doubled checksum not repeated",
       {0x10, 0x02, 0x10, 0x10, 0x00, 0x10, 0x03, 0x10, 0x11},
       status::kSerialBadEscape,
       {}},
      {"wrong checksum", {0x10, 0x02, 0x01, 0x02, 0x10, 0x03, 0x04}, status::kSerialChecksum, {}},
      {"nothing at all", {}, status::kSerialTimeout, {}},
      {"only noise", {0x01, 0x02, 0x03}, status::kSerialTimeout, {}},
      {"cut inside the frame", {0x10, 0x02, 0x01, 0x02}, status::kSerialTimeout, {}},
      {"cut before the checksum", {0x10, 0x02, 0x01, 0x10, 0x03}, status::kSerialTimeout, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Receive(c.input), c.result);
    EXPECT_EQ(received_, c.frame);
  }
}

TEST_F(SerialReceiveTest, CapacityLimit) {
  Bytes data(16, 0x22);
  Bytes frame = Encode(data);
  EXPECT_EQ(Receive(frame, 16), 16);
  data.push_back(0x22);
  EXPECT_EQ(Receive(Encode(data), 16), status::kSerialOverflow);
}

TEST_F(SerialReceiveTest, EachByteGetsTheFullWait) {
  // No byte: the first driver read, then the wait itself.
  const uint32_t before = clock_.Now();
  EXPECT_EQ(Receive({}), status::kSerialTimeout);
  EXPECT_EQ(clock_.Now() - before, SerialChannel::kDriverReadMs + 200 + 1);
}

TEST_F(SerialReceiveTest, ReadErrorsWhileHuntingArePassedOver) {
  port_.readErrors = 3;
  EXPECT_EQ(Receive({0x10, 0x02, 0x41, 0x10, 0x03, 0x41}), 1);
}

TEST_F(SerialReceiveTest, LostPortEndsTheHunt) {
  port_.clearFails = true;
  EXPECT_EQ(Receive({}), status::kSerialPortFailed);
}

TEST(SerialWrite, FailedOrPartialWriteIsAnError) {
  VirtualClock clock;
  FrameBuffers state;
  struct ShortPort : ByteQueuePort {
    using ByteQueuePort::ByteQueuePort;
    int32_t result = 0;
    int32_t Write(const uint8_t*, int32_t) override { return result; }
  } port(clock);
  SerialChannel channel(state, port, clock);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  port.result = 3;
  EXPECT_EQ(channel.SerialWrite(bytes, 4), status::kSerialWrite);
  port.result = -1;
  EXPECT_EQ(channel.SerialSendFrame(bytes, 4), status::kSerialWrite);
  port.result = 4;
  EXPECT_EQ(channel.SerialWrite(bytes, 4), status::kOk);
}

// The handshake against the simulated probe listening at various speeds.
struct HandshakeCase {
  const char* name;
  uint32_t probeSpeed;
  uint32_t requested;
  std::set<uint32_t> refused;
  int32_t result;
  uint32_t finalSpeed;
  int framesHeard;  // frames the probe understood: pings and the speed change
};

void PrintTo(const HandshakeCase& c, std::ostream* os) {
  *os << c.name;
}

// The PXR9's handshake and its status codes.
int32_t Pxr9Handshake(SerialChannel& channel, uint32_t requested) {
  return pxr9::Link::kHandshakeCodes.StatusOf(
      channel.SerialHandshake(requested, pxr9::Link::kHandshake));
}

class HandshakeTest : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(HandshakeTest, ReachesTheSpeed) {
  const auto& c = GetParam();
  VirtualClock clock;
  FrameBuffers state;
  sim::ProbeConfig config;
  config.startSpeed = c.probeSpeed;
  SimLinePort port(clock, config);
  port.refused = c.refused;
  SerialChannel channel(state, port, clock);
  ASSERT_EQ(channel.SerialOpen("COM1"), status::kOk);
  EXPECT_EQ(channel.SerialSpeed(), 9600u);
  EXPECT_EQ(Pxr9Handshake(channel, c.requested), c.result);
  EXPECT_EQ(channel.SerialSpeed(), c.finalSpeed);
  EXPECT_EQ(port.Speed(), c.finalSpeed);
  EXPECT_EQ(port.framesHeard, c.framesHeard);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, HandshakeTest,
    ::testing::Values(
        // Direct hit: one ping and its answer, no search, no speed change.
        HandshakeCase{"DirectHit", 115200, 115200, {}, status::kOk, 115200, 1},
        // Probe at 19200: found on the second table speed, then the speed change and a ping.
        HandshakeCase{"ProbeAt19200", 19200, 115200, {}, status::kOk, 115200, 3},
        HandshakeCase{"ProbeAt9600To57600", 9600, 57600, {}, status::kOk, 57600, 3},
        // 230400 is lowered to 115200 before anything is tried.
        HandshakeCase{"Lowered230400", 115200, 230400, {}, status::kOk, 115200, 1},
        // A port refusing 115200 caps the request at 57600.
        HandshakeCase{"PortRefuses115200", 9600, 230400, {115200}, status::kOk, 57600, 3},
        // The probe switches to the highest speed it has below the request: the port follows
        // the probe's answer, not the request.
        HandshakeCase{"ProbeChoosesSpeed", 9600, 50000, {}, status::kOk, 38400, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Handshake, SilentProbeGivesNoAnswer) {
  VirtualClock clock;
  FrameBuffers state;
  sim::ProbeConfig config;
  config.silent = true;
  SimLinePort port(clock, config);
  SerialChannel channel(state, port, clock);
  ASSERT_EQ(channel.SerialOpen("COM1"), status::kOk);
  EXPECT_EQ(Pxr9Handshake(channel, 115200), status::kNoAnswer);
  // The wake-up bytes precede each ping of the search, and every speed was tried.
  EXPECT_EQ(port.speeds,
            (std::vector<uint32_t>{115200, 115200, 9600, 19200, 38400, 57600, 115200}));
}

// The handshake written once, under each model's table: the neutral result, and the one step the
// models do differently (the PXR7 wakes the loader and waits 300 ms also before the direct try).
struct TableCase {
  const char* name;
  const SerialHandshakeTable* table;
  uint32_t probeSpeed;
  int mutedSpeedChanges;
  bool silent;
  SerialHandshakeResult result;
  uint32_t elapsedMs;  // virtual time the handshake took
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

class HandshakeTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(HandshakeTableTest, NeutralResultAndTiming) {
  const auto& c = GetParam();
  VirtualClock clock;
  FrameBuffers state;
  sim::ProbeConfig config;
  config.startSpeed = c.probeSpeed;
  config.muteSpeedChanges = c.mutedSpeedChanges;
  config.silent = c.silent;
  SimLinePort port(clock, config);
  SerialChannel channel(state, port, clock);
  ASSERT_EQ(channel.SerialOpen("COM1"), status::kOk);
  const uint32_t before = clock.Now();
  EXPECT_EQ(channel.SerialHandshake(115200, *c.table), c.result);
  EXPECT_EQ(clock.Now() - before, c.elapsedMs);
}

constexpr const SerialHandshakeTable* kPxr9 = &pxr9::Link::kHandshake;
constexpr const SerialHandshakeTable* kPxr7 = &pxr7::Link::kHandshake;
using R = SerialHandshakeResult;

// An unanswered frame costs the first driver read and the 200 ms wait (and the millisecond that
// makes it "more than"); each wake-up 300 ms. The PXR7 takes one wake-up more, before the direct
// try.
constexpr uint32_t kMiss = SerialChannel::kDriverReadMs + SerialChannel::kHandshakeByteWaitMs + 1;
constexpr uint32_t kWake = 300;
INSTANTIATE_TEST_SUITE_P(
    BothModels, HandshakeTableTest,
    ::testing::Values(TableCase{"Pxr9DirectHit", kPxr9, 115200, 0, false, R::kOk, 0},
                      TableCase{"Pxr7DirectHit", kPxr7, 115200, 0, false, R::kOk, kWake},
                      // Direct try missed, found at 9600, the speed change unanswered.
                      TableCase{"Pxr9SpeedChangeUnanswered", kPxr9, 9600, 1, false,
                                R::kSpeedChangeUnanswered, kMiss + kWake + kMiss},
                      TableCase{"Pxr7SpeedChangeUnanswered", kPxr7, 9600, 1, false,
                                R::kSpeedChangeUnanswered, kWake + kMiss + kWake + kMiss},
                      // Direct try and all five table speeds missed.
                      TableCase{"Pxr9Silent", kPxr9, 9600, 0, true, R::kNoAnswer,
                                kMiss + 5 * (kWake + kMiss)},
                      TableCase{"Pxr7Silent", kPxr7, 9600, 0, true, R::kNoAnswer,
                                kWake + kMiss + 5 * (kWake + kMiss)}),
    [](const auto& info) { return std::string(info.param.name); });

// Each model's status codes for the neutral results.
TEST(HandshakeCodes, EachModelsStatusTable) {
  struct Case {
    const SerialHandshakeCodes& codes;
    R result;
    int32_t status;
  };
  const Case cases[] = {
      {pxr9::Link::kHandshakeCodes, R::kOk, status::kOk},
      {pxr9::Link::kHandshakeCodes, R::kNoAnswer, status::kNoAnswer},
      {pxr9::Link::kHandshakeCodes, R::kSpeedChangeUnanswered, status::kSerialConfig},
      {pxr9::Link::kHandshakeCodes, R::kNoAnswerAfterChange, status::kUnexpectedReply},
      {pxr7::Link::kHandshakeCodes, R::kOk, status::kOk},
      {pxr7::Link::kHandshakeCodes, R::kNoAnswer, status::kNoAnswer7},
      {pxr7::Link::kHandshakeCodes, R::kSpeedChangeUnanswered, status::kSerialConfig},
      {pxr7::Link::kHandshakeCodes, R::kNoAnswerAfterChange, status::kNoAnswer7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.codes.StatusOf(c.result), c.status);
}

// The per-byte reply wait: the request and the longest reply at 10 bits a byte, plus the extra.
TEST(ReplyWait, RequestAndLongestReplyOnTheLine) {
  VirtualClock clock;
  FrameBuffers state;
  ByteQueuePort port(clock);
  SerialChannel channel(state, port, clock);
  ASSERT_EQ(channel.SerialOpen("COM1"), status::kOk);
  EXPECT_EQ(channel.ReplyWaitMs(0, 200), 1502u * 10000u / 9600u + 200u);
  ASSERT_EQ(channel.SerialSetSpeed(115200), status::kOk);
  EXPECT_EQ(channel.ReplyWaitMs(1498, 1200), 3000u * 10000u / 115200u + 1200u);
}

}  // namespace
}  // namespace pxr
