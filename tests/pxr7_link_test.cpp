// The PXR7 link and loader requests against scripted serial lines: the handshake variants, the
// transaction rules and the identity table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/pxr7_loader.h"
#include "logic/logic_requests.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

// Frames as port_.frames stores them: a two-byte header with the payload length, then the payload.
const Bytes kPingAnswer = {0x00, 0x01, 0x00};
const Bytes kPing = {0x00, 0x01, 0x01};

// A length-5 frame with code 0x03 and the speed big-endian, as 115200 gives 00 01 C2 00.
Bytes SpeedAnswer(uint32_t speed) {
  return {0x00,
          0x05,
          0x03,
          static_cast<uint8_t>(speed >> 24),
          static_cast<uint8_t>(speed >> 16),
          static_cast<uint8_t>(speed >> 8),
          static_cast<uint8_t>(speed)};
}

// A reply frame with the request mark clear and the given payload (sequence bits 0).
Bytes Reply(const Bytes& payload, uint8_t head = 0x00) {
  // The length's high bits go into the first byte next to head, and its low byte into the second;
  // a 3-byte payload gives 00 03.
  Bytes frame;
  frame.reserve(payload.size() + 2);
  frame.push_back(static_cast<uint8_t>(head | (payload.size() >> 8)));
  frame.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
  for (uint8_t b : payload) frame.push_back(b);
  return frame;
}

class Pxr7LinkTest : public ::testing::Test {
 protected:
  // Opens the link at 9600 with a loader that answers the first ping.
  void OpenDirect() {
    // One answer group, for the ping LinkOpen sends.
    port_.answers.push_back({kPingAnswer});
    ASSERT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
    // Clears the open's frames and purge count, so checks see only what follows.
    port_.frames.clear();
    port_.purges = 0;
  }
  // The reply goes to reply_, at most capacity bytes, which defaults to the whole buffer.
  int32_t Transact(const Bytes& request, int32_t capacity = kFrameBufferSize) {
    return link_.LinkTransact(static_cast<int32_t>(request.size()), request.data(), capacity,
                              reply_, 0);
  }

  test::VirtualClock clock_;
  test::ScriptedLinePort port_{clock_};
  pxr7::Link link_{port_, clock_};
  uint8_t reply_[kFrameBufferSize] = {};
};

TEST_F(Pxr7LinkTest, ALoaderAtTheRequestedSpeedAnswersAfterTheWakeUp) {
  port_.answers.push_back({kPingAnswer});
  const uint32_t before = clock_.Now();
  // The loader answers the first ping at the requested speed, so no search and no speed change
  // follow.
  ASSERT_EQ(link_.LinkOpen("COM1", 38400), status::kOk);
  // 115200 probed, then the requested speed; wake-up bytes and 300 ms before the ping.
  EXPECT_EQ(port_.speeds, (std::vector<uint32_t>{115200, 38400}));
  ASSERT_GE(port_.written.size(), 2u);
  EXPECT_EQ(Bytes(port_.written.begin(), port_.written.begin() + 2), (Bytes{0xDB, 0xDE}));
  EXPECT_GE(clock_.Now() - before, 300u);
  EXPECT_EQ(port_.frames, Frames{kPing});  // no search, no speed change
  EXPECT_TRUE(link_.IsOpen());
}

TEST_F(Pxr7LinkTest, APortRefusing115200SearchesUpTo57600Only) {
  port_.refused = {115200};
  // Five unanswered pings end in kNoAnswer7 with the port closed again.
  EXPECT_EQ(link_.LinkOpen("COM1", 115200), status::kNoAnswer7);
  // The direct try at 57600, then the search 9600..57600; never 115200.
  EXPECT_EQ(port_.speeds, (std::vector<uint32_t>{57600, 9600, 19200, 38400, 57600}));
  EXPECT_EQ(port_.frames.size(), 5u);
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(Pxr7LinkTest, TheLoadersOwnSpeedIsTakenFromTheSpeedChange) {
  // Direct try unanswered, found at 9600, the loader switches to 38400 instead of 115200.
  port_.answers = {{}, {kPingAnswer}, {SpeedAnswer(38400)}, {kPingAnswer}};
  ASSERT_EQ(link_.LinkOpen("COM1", 115200), status::kOk);
  // The request still asks for 115200, 00 01 C2 00.
  EXPECT_EQ(port_.frames[2], (Bytes{0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00}));
  EXPECT_EQ(port_.Speed(), 38400u);
  // The port and the link both take 38400 from the loader's answer.
  EXPECT_EQ(link_.SerialSpeed(), 38400u);
  // The final ping goes without wake-up bytes: the last bytes written are the framed ping.
  const Bytes tail(port_.written.end() - 2 - 7, port_.written.end() - 7);
  EXPECT_NE(tail, (Bytes{0xDB, 0xDE}));
}

TEST_F(Pxr7LinkTest, HandshakeFailures) {
  struct Case {
    const char* name;
    std::deque<Frames> answers;
    int32_t result;
  } cases[] = {
      {"speed change unanswered", {{}, {kPingAnswer}, {}}, status::kSerialConfig},
      {"final ping unanswered", {{}, {kPingAnswer}, {SpeedAnswer(115200)}, {}}, status::kNoAnswer7},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::VirtualClock clock;
    test::ScriptedLinePort port(clock);
    port.answers = c.answers;
    pxr7::Link link(port, clock);
    // After either failure the link is not open and the port is closed again.
    EXPECT_EQ(link.LinkOpen("COM1", 115200), c.result);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST_F(Pxr7LinkTest, OpeningAgainClosesTheOpenLinkFirst) {
  OpenDirect();
  port_.answers.push_back({kPingAnswer});
  // The second open closes the first link and opens the new port name.
  EXPECT_EQ(link_.LinkOpen("COM2", 9600), status::kOk);
  EXPECT_EQ(port_.openedName, "COM2");
}

TEST_F(Pxr7LinkTest, RequestLengthLimitsAndClosedLink) {
  // Refused before anything is opened or sent.
  EXPECT_EQ(Transact({0x64}), status::kNotOpen7);
  OpenDirect();
  port_.answers.push_back({Reply({0x68, 0})});
  // 1498 bytes are accepted, and the result is the reply's length, 2.
  EXPECT_EQ(Transact(Bytes(1498, 0x68)), 2);
  EXPECT_EQ(port_.frames.back()[0], 0x10 | 0x05);  // sequence 0, request mark, length 0x5DA
  // 1499 bytes are refused without sending a frame.
  EXPECT_EQ(Transact(Bytes(1499, 0x68)), status::kRequestTooLong7);
  port_.answers.push_back({Reply({0x71})});
  EXPECT_EQ(Transact({0x71}), 1);
  // The refused request did not count: the second frame carries sequence 1.
  EXPECT_EQ(port_.frames.size(), 2u);
  // The sequence number sits in the top two bits; 0x40 is sequence 1.
  EXPECT_EQ(port_.frames.back()[0] & 0xC0, 0x40);
}

TEST_F(Pxr7LinkTest, TransactionTable) {
  const Bytes badLength = {0x00, 0x05, 0x64};  // announces 5 payload bytes, carries 1
  struct Case {
    const char* name;
    std::deque<Frames> answers;
    int32_t capacity;
    int32_t result;
    size_t framesSent;
  } cases[] = {
      {"a normal reply", {{Reply({0x64, 1, 2})}}, kFrameBufferSize, 3, 1},
      {"an empty payload", {{Reply({})}}, kFrameBufferSize, 0, 1},
      {"other sequence bits and the busy mark are taken",
       {{Reply({0x42}, 0xC8)}},
       kFrameBufferSize,
       1,
       1},
      {"two bad lengths, then a good reply",
       {{badLength}, {badLength}, {Reply({0x67, 0})}},
       kFrameBufferSize,
       2,
       3},
      {"three bad lengths",
       {{badLength}, {badLength}, {badLength}},
       kFrameBufferSize,
       status::kNoAnswer7,
       3},
      {"no answer at all", {}, kFrameBufferSize, status::kNoAnswer7, 3},
      {"three frames of one byte",
       {{{0x00}}, {{0x07}}, {{0xFF}}},
       kFrameBufferSize,
       status::kNoAnswer7,
       3},
      {"a one-byte frame, then a good reply",
       {{{0x00}}, {Reply({0x65, 7})}},
       kFrameBufferSize,
       2,
       2},
      {"longer than the capacity: at once",
       {{Reply({1, 2, 3, 4, 5})}},
       4,
       status::kReplyTooLong7,
       1},
  };
  // OpenDirect resets frames and purges for each case, so the counts are per case.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDirect();
    port_.answers = c.answers;
    // Bad lengths and one-byte frames are retried, three attempts at most; a reply past the
    // capacity fails at once without a retry.
    EXPECT_EQ(Transact({0x64}, c.capacity), c.result);
    EXPECT_EQ(port_.frames.size(), c.framesSent);
    // The port's input is purged before every attempt.
    EXPECT_EQ(port_.purges, static_cast<int>(c.framesSent));
    // No sticky error: the next transaction runs normally.
    port_.answers = {{Reply({0x71})}};
    EXPECT_EQ(Transact({0x71}), 1);
  }
}

TEST_F(Pxr7LinkTest, AStaleReplyQueuedBeforeTheRequestIsPurged) {
  OpenDirect();
  // A late reply to an earlier request still waits in the port.
  const Bytes stale = Reply({0x99, 0x99});
  // FramedSize gives room for a full buffer after encoding.
  uint8_t framed[FramedSize(kFrameBufferSize)];
  const int32_t n = EncodeSerialFrame(stale.data(), static_cast<int32_t>(stale.size()), framed);
  // The stale frame is queued before the request, so only a purge before sending keeps it from
  // being read as the reply.
  port_.Queue(Bytes(framed, framed + n));
  port_.answers = {{Reply({0x67, 0})}};
  EXPECT_EQ(Transact({0x67, 0, 0, 0, 0}), 2);
  // The reply is the fresh 0x67, not the stale 0x99.
  EXPECT_EQ(reply_[0], 0x67);
}

class Pxr7LoaderTest : public Pxr7LinkTest {
 protected:
  // Runs after loader_ is built: the loader exists before the link is opened.
  Pxr7LoaderTest() { OpenDirect(); }
  pxr7::Loader loader_{link_, clock_};
};

TEST_F(Pxr7LoaderTest, IdentityTable) {
  const Bytes serial8 = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  // Builds an identity reply: 0x64, 0x00, 0x6A, the 16-bit word, the 16-bit logic value, the
  // serial, then 'x' up to length.
  auto identity = [&](uint16_t word, uint16_t logic, Bytes serial, size_t length) {
    Bytes p = {0x64,
               0x00,
               0x6A,
               static_cast<uint8_t>(word >> 8),
               static_cast<uint8_t>(word),
               static_cast<uint8_t>(logic >> 8),
               static_cast<uint8_t>(logic)};
    p.insert(p.end(), serial.begin(), serial.end());
    p.resize(length, 'x');
    return Reply(p);
  };
  struct Case {
    const char* name;
    Bytes hello;
    Bytes reply;
    int32_t result;
    uint16_t loader, firmware, logic;
    std::string serial;
  } cases[] = {
      {"15 bytes", Reply({0x00}), identity(0x1305, 7123, serial8, 15), 0, 106, 5, 123, "ABCDEFGH"},
      {"17 bytes: 10 serial characters", Reply({0x00}),
       identity(0xD305, 7000, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}, 17), 0, 106, 5, 0,
       "1234567890"},
      {"another family and logic word", Reply({0x00}), identity(0x1400, 8000, serial8, 15), 0, 106,
       0, 0, "ABCDEFGH"},
      {"16 bytes: versions 0, serial unchanged", Reply({0x00}), identity(0x1305, 7123, serial8, 16),
       0, 0, 0, 0, "before"},
      {"wrong echo", Reply({0x00}),
       Reply({0x65, 1, 6, 0x13, 5, 0x1B, 0xD3, 1, 2, 3, 4, 5, 6, 7, 8}), status::kUnexpectedReply7,
       0, 0, 0, "before"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two frames per case: the answer to the hello request, then the identity reply.
    port_.answers = {{c.hello}, {c.reply}};
    ProbeIdentity id;
    // A marker, showing which cases leave the serial text unchanged.
    id.serialText = "before";
    EXPECT_EQ(loader_.LoaderReadIdentity(id), c.result);
    // Failed cases are not checked further.
    if (c.result != 0) continue;
    EXPECT_EQ(id.loaderVersion, c.loader);
    EXPECT_EQ(id.firmwareVersion, c.firmware);
    EXPECT_EQ(id.logicVersion, c.logic);
    EXPECT_EQ(id.serialText, c.serial);
    // The hello 0x72 is sent first, then the identity request 0x64.
    EXPECT_EQ(port_.frames[port_.frames.size() - 2][2], 0x72);
    EXPECT_EQ(port_.frames.back()[2], 0x64);
  }
}

TEST_F(Pxr7LoaderTest, AHelloAnsweredWithHelloWaitsOneSecond) {
  port_.answers = {{Reply({0x72})}};
  const uint32_t before = clock_.Now();
  ProbeIdentity id;
  // A hello answered with 0x72 ends the read with kLoaderRestart after a wait of at least 1000 ms,
  // and no identity request is sent.
  EXPECT_EQ(loader_.LoaderReadIdentity(id), status::kLoaderRestart);
  EXPECT_GE(clock_.Now() - before, 1000u);
  EXPECT_EQ(port_.frames.size(), 1u);
}

TEST_F(Pxr7LoaderTest, RequestsAndTheirReplyChecks) {
  uint32_t out = 0;
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The reply carries status 1 and a 32-bit value.
  port_.answers = {{Reply({0x68, 0x01, 0x12, 0x34, 0x56, 0x78})}};
  EXPECT_EQ(loader_.LoaderProgramFlash(0x01040000, 8, data, out), status::kProgramFailed);
  EXPECT_EQ(out, 0x12345678u);  // written before the status byte is looked at
  // Header 0x10 0x0F: request mark, payload 15 = command + 4 address + 2 count + 8 data.
  EXPECT_EQ(port_.frames.back(),
            (Bytes{0x10, 0x0F, 0x68, 0x01, 0x04, 0x00, 0x00, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}));

  // Status 1, a reply without a status byte, then status 0.
  port_.answers = {{Reply({0x67, 0x01})}, {Reply({0x67})}, {Reply({0x67, 0x00})}};
  EXPECT_EQ(loader_.LoaderEraseSector(0x01008000), status::kEraseFailed);
  EXPECT_EQ(loader_.LoaderEraseSector(0x01008000), status::kUnexpectedReply7);
  EXPECT_EQ(loader_.LoaderEraseSector(0x01008000), status::kOk);

  uint8_t read[4] = {};
  // The reply echoes the address 0x01008000 and the count 4 before the data; a reply of just two
  // bytes is rejected.
  port_.answers = {{Reply({0x65, 1, 0, 0x80, 0, 0, 4, 9, 8, 7, 6})}, {Reply({0x65, 1})}};
  EXPECT_EQ(loader_.LoaderReadFlash(0x01008000, 4, read), status::kOk);
  EXPECT_EQ(Bytes(read, read + 4), (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(loader_.LoaderReadFlash(0x01008000, 4, read), status::kUnexpectedReply7);

  port_.answers = {{Reply({})}};
  EXPECT_EQ(loader_.LoaderStartFirmware(), status::kOk);  // any reply will do
}

TEST_F(Pxr7LoaderTest, EveryRequestAsBytes) {
  uint8_t read[4] = {};
  port_.answers = {
      {Reply({0x00})},
      {Reply({0x64, 0, 1, 0x13, 7, 0x1B, 0x5D, '1', '2', '3', '4', '5', '6', '7', '8'})},
      {Reply({0x65, 1, 4, 0, 0x10, 0, 4, 1, 2, 3, 4})},
      {Reply({0x71})}};
  ProbeIdentity id;
  ASSERT_EQ(loader_.LoaderReadIdentity(id), status::kOk);
  ASSERT_EQ(loader_.LoaderReadFlash(0x01040010, 4, read), status::kOk);
  ASSERT_EQ(loader_.LoaderStartFirmware(), status::kOk);
  // Whole frames: header (request mark, sequence bits 0..3), then the payload.
  EXPECT_EQ(port_.frames, (Frames{{0x10, 0x01, 0x72},
                                  {0x50, 0x01, 0x64},
                                  {0x90, 0x07, 0x65, 0x01, 0x04, 0x00, 0x10, 0x00, 0x04},
                                  {0xD0, 0x01, 0x71}}));
}

TEST_F(Pxr7LoaderTest, EachRequestWaitsItsOwnTimeUnanswered) {
  // Unanswered, a request costs three attempts, each waiting (length + 1502) x 10000 / speed +
  // extra + 200 ms for the first byte, counted after the port's first 110 ms read interval and
  // ending when more than that time has passed (+1 ms). The numbers are written out per speed.
  pxr7::LogicRequests logic(loader_);
  const uint8_t data[1491] = {};
  uint8_t read[4] = {};
  uint32_t out = 0;
  uint8_t identifier = 0;
  std::string a, b;
  ProbeIdentity id;
  struct Case {
    const char* name;
    std::function<int32_t()> request;
    uint32_t ms9600, ms115200;
  } cases[] = {
      {"0x72 hello", [&] { return loader_.LoaderReadIdentity(id); }, 5658, 1353},
      {"0x65 read", [&] { return loader_.LoaderReadFlash(0x01040000, 4, read); }, 5676, 1353},
      {"0x67 erase", [&] { return loader_.LoaderEraseSector(0x01040000); }, 35640, 31323},
      {"0x68 program 8", [&] { return loader_.LoaderProgramFlash(0x01040000, 8, data, out); }, 8673,
       4326},
      {"0x68 program 1491", [&] { return loader_.LoaderProgramFlash(0x01040000, 1491, data, out); },
       13308, 4713},
      {"0x71 start", [&] { return loader_.LoaderStartFirmware(); }, 6228, 1923},
      {"0x69 mode", [&] { return logic.LogicSetMode(true); }, 5931, 1623},
      {"0x6A id", [&] { return logic.LogicReadId(identifier); }, 5928, 1623},
      {"0x6B read row", [&] { return logic.LogicReadRow(3, a, b); }, 5931, 1623},
      {"0x6C write row", [&] { return logic.LogicWriteRow(3, std::string(240, '1')); }, 7281, 2286},
      {"0x6D read UES", [&] { return logic.LogicReadUes(a); }, 5928, 1623},
      {"0x6E write UES", [&] { return logic.LogicWriteUes(std::string(120, '0')); }, 6903, 2253},
      {"0x70 bulk erase", [&] { return logic.LogicBulkErase(); }, 7428, 3123},
  };
  // Every case on a freshly opened link at each speed, so sequence state and speed come from that
  // open alone.
  for (uint32_t speed : {9600u, 115200u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(speed));
      link_.LinkClose();
      port_.answers = {{kPingAnswer}};
      ASSERT_EQ(link_.LinkOpen("COM1", speed), status::kOk);
      // No answers at all: every attempt runs to its time limit.
      port_.answers.clear();
      const uint32_t before = clock_.Now();
      EXPECT_EQ(c.request(), status::kNoAnswer7);
      // The expected times are exact, so any change in the wait formula or the retry count shows
      // here.
      EXPECT_EQ(clock_.Now() - before, speed == 9600 ? c.ms9600 : c.ms115200);
    }
  }
  // 0x64 gets its own 1000 ms: the hello answered, the identity not.
  link_.LinkClose();
  port_.answers = {{kPingAnswer}};
  ASSERT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
  // Only the hello is answered; the identity request then runs all its attempts unanswered.
  port_.answers = {{Reply({0x00})}};
  const uint32_t before = clock_.Now();
  EXPECT_EQ(loader_.LoaderReadIdentity(id), status::kNoAnswer7);
  EXPECT_EQ(clock_.Now() - before, 8628u);
}

TEST_F(Pxr7LinkTest, TheSearchFindsTheLoaderAt19200WithWakeUpBytesBeforeEveryPing) {
  // Silent at the requested 115200 and at 9600; the loader answers at 19200, then the speed
  // change and the final ping.
  port_.answers = {{}, {}, {kPingAnswer}, {SpeedAnswer(115200)}, {kPingAnswer}};
  ASSERT_EQ(link_.LinkOpen("COM1", 115200), status::kOk);
  // The first entry is the initial 115200 setting; the direct try at 115200 and the tries at 9600
  // and 19200 follow, then the switch back to 115200.
  EXPECT_EQ(port_.speeds, (std::vector<uint32_t>{115200, 115200, 9600, 19200, 115200}));
  EXPECT_EQ(port_.frames,
            (Frames{kPing, kPing, kPing, {0x00, 0x05, 0x03, 0x00, 0x01, 0xC2, 0x00}, kPing}));
  // DB DE before each of the first three pings, none before the final one.
  size_t wakeUps = 0;
  // Counts every adjacent DB DE pair in all written bytes.
  for (size_t i = 0; i + 1 < port_.written.size(); ++i) {
    if (port_.written[i] == 0xDB && port_.written[i + 1] == 0xDE) ++wakeUps;
  }
  EXPECT_EQ(wakeUps, 3u);
}

}  // namespace
}  // namespace pxr
