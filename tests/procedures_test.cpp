// Firmware update, flash erase and check, and Transmit against the in-process simulated probe.
#include <gtest/gtest.h>

#include <functional>

#include "firmware/flash_check.h"
#include "firmware/flash_layout.h"
#include "firmware/srecord.h"
#include "firmware/update.h"
#include "link/link.h"
#include "link/status.h"
#include "loader/loader.h"
#include "setupdata/setup_block.h"
#include "setupdata/stored_configuration.h"
#include "sim/firmware_writer.h"
#include "tests/support/recording_status.h"
#include "tests/support/scripted_port.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/sim_socket.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using test::ProgressStep;

using Bytes = std::vector<uint8_t>;

// Sees the frames the link sends.
struct SentFrames final : LinkObserver {
  std::vector<Bytes> frames;
  // Copies every sent frame whole into frames; received frames are never kept, so frames only ever
  // holds outgoing traffic.
  void OnFrameSent(const uint8_t* f, int32_t n) override { frames.emplace_back(f, f + n); }
  void OnFrameReceived(const uint8_t*, int32_t) override {}
  // Counts only frames longer than two bytes whose first byte has bit 0x10 set and whose third
  // byte, the first byte after the two-byte header, equals code; each match adds the bool as 1.
  int CountCommand(uint8_t code) const {
    int n = 0;
    for (const auto& f : frames) n += f.size() > 2 && (f[0] & 0x10) && f[2] == code;
    return n;
  }
};

// Shares one virtual clock among the simulated socket, the port, the link and the loader, so waits
// in the procedures cost no real time; the open link and the recorders are ready before each test
// body runs.
class ProbeFixture : public ::testing::Test {
 public:
  // The initializer order must follow the field order below: socket_ and port_ take clock_, link_
  // takes all three, and report_ takes status_ and progress_, so reordering fields would hand over
  // members that are not yet built.
  explicit ProbeFixture(sim::ProbeConfig config = {})
      : socket_(clock_, config),
        port_(clock_),
        link_(port_, socket_, clock_),
        loader_(link_, clock_, 0x27),
        report_{status_, progress_} {
    // Opens the link to the simulated probe over the network path; 0 is success, and a failure is
    // reported without stopping the test.
    EXPECT_EQ(link_.LinkOpen("NETWORK 127.0.0.1"), 0);
    // The observer is attached only after the open, so sent_ never sees the handshake and command
    // counts cover only what the procedures send.
    link_.SetObserver(&sent_);
  }
  sim::FlashModel& Flash() { return socket_.probe.Flash(); }
  // No bounds check: address + count must lie inside the simulated flash.
  Bytes FlashBytes(uint32_t address, uint32_t count) {
    const auto& b = Flash().Bytes();
    return Bytes(b.begin() + address, b.begin() + address + count);
  }
  // The marker is the four bytes AA 55 55 AA at 0x100000, which a successful update writes last.
  bool MarkerPresent() { return FlashBytes(0x100000, 4) == Bytes{0xAA, 0x55, 0x55, 0xAA}; }

  // Declared first because every member after it takes the clock in its constructor.
  test::VirtualClock clock_;
  test::SimSocket socket_;
  test::ByteQueuePort port_;
  pxr9::Link link_;
  pxr9::Loader loader_;
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_;
  SentFrames sent_;
  test::TempDir dir_;
};

// Percentages are truncated: 1 of 16 is 6.25, shown as 6, and 3 of 16 is 18.75, shown as 18.
TEST(ShowProgressTest, OnlyWholePercentChangesAreShown) {
  test::RecordingStatus status;
  ProgressState progress;
  for (uint32_t i = 1; i <= 16; ++i) ShowProgress(progress, status, "E", i, 16);
  std::vector<std::string> expected;
  for (int p : {6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100}) {
    expected.push_back("E ( " + std::to_string(p) + "% )");
  }
  EXPECT_EQ(status.texts, expected);
  // The state is shared and never reset: a new run's first 100% is not shown again, and a 0%
  // step is never shown before anything else.
  status.texts.clear();
  // progress still holds 100 from the run above, so 10 of 10 adds no text.
  ShowProgress(progress, status, "F", 10, 10);
  EXPECT_TRUE(status.texts.empty());
  ProgressState fresh;
  // 0 of 68 is 0%, which a fresh state does not show; 1 of 68 (1.47) shows 1 and 2 of 68 (2.94)
  // shows 2.
  ShowProgress(fresh, status, "G", 0, 68);
  ShowProgress(fresh, status, "G", 1, 68);
  ShowProgress(fresh, status, "G", 2, 68);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"G ( 1% )", "G ( 2% )"}));
}

TEST(ShowProgressTest, TheTextFollowsThePercentageTheAmountIsHandedOn) {
  struct Case {
    const char* name;
    std::function<void(Reporter&)> step;
    ProgressStep expected;
  };
  // Each case pins label, percent, text and amounts; the amounts may differ from the numbers the
  // percentage came from.
  const std::vector<Case> cases = {
      {"the units themselves",
       [](Reporter& r) { r.Progress("Erasing Flash ...", 29, 68); },
       {"Erasing Flash ...", 42, "Erasing Flash ... ( 42% )", 29, 68}},
      {"file bytes for the text, image bytes for the amount",
       [](Reporter& r) {
         // The text's 68% comes from 68000 of 100000, while done and total record 50000 and 60000.
         r.Progress("Firmware: Programming Flash ...", 68000, 100000, {50000, 60000});
       },
       {"Firmware: Programming Flash ...", 68, "Firmware: Programming Flash ... ( 68% )", 50000,
        60000}},
      {"amounts beyond 32 bits",
       [](Reporter& r) {
         // 3 << 32 of 4 << 32 must give 75, so the division may not truncate to 32 bits.
         r.Progress("Reading Flash ...", {3ull << 32, 4ull << 32});
       },
       {"Reading Flash ...", 75, "Reading Flash ... ( 75% )", 3ull << 32, 4ull << 32}},
      {"a label the text cannot hold whole",
       [](Reporter& r) { r.Progress(std::string(90, 'x'), 1, 2); },
       {std::string(90, 'x'), 50, std::string(79, 'x'), 1, 2}},
  };
  // Each case gets its own status and state, so one case's last percentage cannot hide the next
  // case's step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingStatus status;
    ProgressState progress;
    Reporter report{status, progress};
    c.step(report);
    ASSERT_EQ(status.steps.size(), 1u);
    const ProgressStep& got = status.steps.front();
    EXPECT_EQ(got.label, c.expected.label);
    EXPECT_EQ(got.percent, c.expected.percent);
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.done, c.expected.done);
    EXPECT_EQ(got.total, c.expected.total);
    // The state records the percentage just shown, which is what suppresses repeats of the same
    // value.
    EXPECT_EQ(progress.lastPercent, c.expected.percent);
  }
}

TEST(ImageHeader, ChecksTable) {
  // Builds a 32-byte header, zeros apart from three big-endian 32-bit fields at offsets 4, 8 and
  // 12 and a big-endian 16-bit kind at offsets 26-27.
  auto header = [](uint32_t flash, uint32_t target, uint32_t words, uint16_t kind) {
    Bytes h(32, 0);
    for (int i = 0; i < 4; ++i) {
      // Shifting by 24 - 8 x i puts the most significant byte first.
      h[4 + i] = static_cast<uint8_t>(flash >> (24 - 8 * i));
      h[8 + i] = static_cast<uint8_t>(target >> (24 - 8 * i));
      h[12 + i] = static_cast<uint8_t>(words >> (24 - 8 * i));
    }
    h[26] = static_cast<uint8_t>(kind >> 8);
    h[27] = static_cast<uint8_t>(kind);
    return h;
  };
  struct Case {
    const char* name;
    Bytes h;
    bool valid;
  } cases[] = {
      {"typical", header(0x100000, 0x40000000, 0x4000, 1), true},
      {"exactly to the flash end", header(0x100000, 0x40000000, 0xC0000, 1), true},
      {"past the flash end", header(0x100000, 0x40000000, 0xC0001, 1), false},
      {"flash address too low", header(0x0F0000, 0x40000000, 0x10, 1), false},
      {"target too low", header(0x100000, 0x3FFFFFFF, 0x10, 1), false},
      {"target past its window", header(0x100000, 0x40FFFFFC, 2, 1), false},
      {"kind 2", header(0x100000, 0x40000000, 0x10, 2), false},
      // 4 x words and the sums are 32-bit, as the probe computes them: this one wraps to 0.
      {"sum wraps", header(0x100000, 0x40000000, 0x40000000, 1), true},
  };
  // Worked bound: 0x100000 + 4 x 0xC0000 = 0x400000 is still accepted, while 0xC0001 words reach
  // 0x400004 and are refused.
  for (const auto& c : cases) EXPECT_EQ(pxr9::ImageHeaderValid(c.h.data()), c.valid) << c.name;
}

class UpdateTest : public ProbeFixture {
 public:
  // The text of a sample firmware file (100000 bytes and more).
  std::string SampleText(sim::SampleFirmware spec = {}) {
    // Renders the sample image as S-records placed at spec.flashAddress, spec.recordBytes of data
    // per record.
    return sim::ToSRecords(sim::BuildSampleImage(spec), spec.flashAddress, spec.recordBytes,
                           "SAMPLE");
  }
  std::string SampleFile(sim::SampleFirmware spec = {}) {
    std::string error;
    // An empty path means the write failed, and error holds the reason.
    const std::string path = sim::WriteSampleFirmware(dir_.Path(), "PX9PQ3GD", spec, error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
};

TEST_F(UpdateTest, ProgramsTheImageAndWritesTheMarkerLast) {
  sim::SampleFirmware spec;
  // 0x10006 bytes is not a multiple of the record size, so the last record is short and its
  // request gets padded.
  spec.imageBytes = 0x10000 + 6;  // a last record that needs padding
  const Bytes image = sim::BuildSampleImage(spec);
  // 0x120000 lies beyond this image, so only the erase of the firmware area can bring it back to
  // 0xFF, as checked below.
  Flash().Poke(0x100000 + 0x20000, 0x00);  // stale data in the firmware area is erased
  ASSERT_EQ(pxr9::UpdateFirmware(loader_, report_, SampleFile(spec)), status::kOk);
  EXPECT_TRUE(MarkerPresent());
  // Offset 4 onward: the first four bytes hold the marker, not the image's own bytes.
  EXPECT_EQ(FlashBytes(0x100004, static_cast<uint32_t>(image.size() - 4)),
            Bytes(image.begin() + 4, image.end()));
  // Padding goes into the request, not the flash: the two bytes after the image stay erased.
  EXPECT_EQ(FlashBytes(0x100000 + static_cast<uint32_t>(image.size()), 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Flash().At(0x120000), 0xFF);
  // After a complete update the simulated probe reports this firmware word; the interrupted runs
  // below leave it 0.
  EXPECT_EQ(socket_.probe.FirmwareWord(), 0x276A);
  // Marker last: the final program request is the four marker bytes at 0x100000.
  const Bytes& last = sent_.frames.back();
  // The payload reads 0x68, address 00 10 00 00 (0x100000), count 00 04, then the four marker
  // bytes.
  EXPECT_EQ(Bytes(last.begin() + 2, last.end()),
            (Bytes{0x68, 0x00, 0x10, 0x00, 0x00, 0x00, 0x04, 0xAA, 0x55, 0x55, 0xAA}));
  // 16 erase requests, one per firmware sector.
  EXPECT_EQ(sent_.CountCommand(0x67), 16);
  EXPECT_EQ(status_.texts.front(), "Erasing Firmware ...");
  EXPECT_TRUE(status_.Saw("Programming Firmware ..."));
  EXPECT_TRUE(status_.Saw("Firmware: Programming Flash ... ( 100% )"));
  EXPECT_EQ(status_.Last(), "Programming Firmware ... passed!");
  // Every program request was padded to a multiple of four bytes.
  for (const auto& f : sent_.frames) {
    if (f[2] == 0x68) {
      // Bytes 7-8 hold the big-endian count after the command byte and the four address bytes.
      EXPECT_EQ(((f[7] << 8) | f[8]) % 4, 0);
    }
  }
}

TEST_F(UpdateTest, BlockOf1021BytesIsSentAs1024) {
  // The image header block, then 1021 bytes after a gap, where the declared image ends; S0
  // lines bring the file to size.
  sim::SampleFirmware spec;
  // The sample header is built for this size, while the file carries only the first 1024 bytes and
  // a 1021-byte tail at 0x108000.
  spec.imageBytes = 0x8000 + 1020;
  Bytes header = sim::BuildSampleImage(spec);
  header.resize(1024);
  Bytes tail(1021, 0x11);
  std::string text = sim::ToSRecords(header, 0x100000, 32, "T");
  text += sim::ToSRecords(tail, 0x108000, 32, "T");
  while (text.size() < 100000) text += "S00600004844521B\n";
  ASSERT_EQ(pxr9::UpdateFirmware(loader_, report_, dir_.Write("F.106", text)), status::kOk);
  bool found = false;
  for (const auto& f : sent_.frames) {
    // Picks out the program request for address 0x00108000 (address bytes 3-5 read 00 10 80).
    if (f[2] == 0x68 && f[3] == 0 && f[4] == 0x10 && f[5] == 0x80) {
      found = true;
      EXPECT_EQ((f[7] << 8) | f[8], 1024);
      // 1021 = 1020 + 1: the last word holds one data byte and three 0xFF pad bytes.
      EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{0x11, 0xFF, 0xFF, 0xFF}));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(UpdateTest, FailuresTable) {
  struct Case {
    const char* name;
    std::function<std::string(UpdateTest&)> file;
    int32_t result;
    std::string lastStatus;
    bool erased;
  };
  const std::vector<Case> cases = {
      {"missing file", [](UpdateTest& t) { return t.dir_.File("PX9PQ3GD.106"); },
       status::kInvalidFirmware, "", false},
      {"no version, no path", [](UpdateTest&) { return std::string(); }, status::kInvalidFirmware,
       "", false},
      {"99999 bytes", [](UpdateTest& t) { return t.dir_.Write("s", std::string(99999, 'S')); },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      // Files that could never load: checked whole before the first erase, nothing erased.
      {"bad line after good ones",
       [](UpdateTest& t) {
         std::string text = sim::ToSRecords(sim::BuildSampleImage({}), 0x100000, 32, "T");
         // An S1 line that cannot be parsed, placed among valid ones, must fail the whole file
         // before anything is erased.
         text.insert(text.size() / 2, "S1FF\n");
         return t.dir_.Write("b", text);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"bad line at the end",
       [](UpdateTest& t) { return t.dir_.Write("e", t.SampleText() + "S3FFFFFF\n"); },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"image kind 2",
       [](UpdateTest& t) {
         sim::SampleFirmware s;
         s.kind = 2;
         return t.SampleFile(s);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"flash address 0xF0000",
       [](UpdateTest& t) {
         sim::SampleFirmware s;
         s.flashAddress = 0xF0000;
         return t.SampleFile(s);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"cut at a record boundary",
       [](UpdateTest& t) {
         const std::string text = t.SampleText();
         // Keeps the file up to the first line end past three quarters, so it ends on a whole
         // record but drops the rest, including its end record.
         return t.dir_.Write("c", text.substr(0, text.find('\n', text.size() * 3 / 4) + 1));
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a Ctrl-Z in the middle",
       [](UpdateTest& t) {
         std::string text = t.SampleText();
         // The Ctrl-Z goes at the start of a line halfway through, with valid records after it.
         text.insert(text.find('\n', text.size() / 2) + 1, "\x1A");
         return t.dir_.Write("z", text);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a record over bytes an earlier one wrote",
       [](UpdateTest& t) {
         // Appends a one-byte record for 0x108000, a byte the sample image's own records have
         // already written.
         return t.dir_.Write("o", t.SampleText() + sim::ToSRecords({0xFF}, 0x108000, 4, "X"));
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a record that puts 0x00 into the marker's bytes",
       [](UpdateTest& t) {
         // The image's own first record leaves 0x100000-0x100003 at 0xFF; this one does not.
         sim::SampleFirmware spec;
         std::vector<uint8_t> image = sim::BuildSampleImage(spec);
         // Puts 0x55 at 0x100001 in the image's first record, inside the marker's four bytes.
         image[1] = 0x55;
         return t.dir_.Write("m", sim::ToSRecords(image, 0x100000, 32, "X"));
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a record at 0x6000 (the setup block)",
       [](UpdateTest& t) {
         return t.dir_.Write("r", t.SampleText() + sim::ToSRecords({1, 2, 3, 4}, 0x6000, 4, "X"));
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a record at 0x200000 (the stored configuration)",
       [](UpdateTest& t) {
         return t.dir_.Write("q", t.SampleText() + sim::ToSRecords({1, 2, 3, 4}, 0x200000, 4, "X"));
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"random bytes",
       [](UpdateTest& t) {
         std::string junk(120000, '\0');
         uint32_t x = 12345;
         // A fixed-seed linear congruential generator keeps the junk the same on every run; each
         // char takes the top byte of the state.
         for (char& c : junk) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
         return t.dir_.Write("j", junk);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"larger than the area could hold",
       [](UpdateTest& t) {
         std::string text = t.SampleText();
         const std::string header = "S00600004844521B\n";
         std::string filler;
         // 20 MiB of S0 lines ahead of a valid image; reserving first avoids regrowing the string.
         filler.reserve(20u << 20);
         while (filler.size() < (20u << 20)) filler += header;
         return t.dir_.Write("big", filler + text);
       },
       status::kInvalidFirmware, "Invalid Firmware File!", false},
      {"a directory", [](UpdateTest& t) { return t.dir_.Path(); }, status::kInvalidFirmware, "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh flash, with no marker and no status text or frames from the
    // case before.
    Flash().Reset();
    // 0x130000 is in the firmware area, so it reads 0xFF afterwards exactly when an erase ran.
    Flash().Poke(0x130000, 0x00);  // survives only if nothing was erased
    status_.texts.clear();
    sent_.frames.clear();
    EXPECT_EQ(pxr9::UpdateFirmware(loader_, report_, c.file(*this)), c.result);
    EXPECT_EQ(status_.Last(), c.lastStatus);
    EXPECT_EQ(Flash().At(0x130000) == 0xFF, c.erased);
    // Every case here fails, so no case may leave the marker behind.
    EXPECT_FALSE(MarkerPresent());
  }
}

TEST_F(UpdateTest, InterruptedUpdateNeverLeavesTheMarker) {
  const std::string file = SampleFile();
  // Requests: 16 erases, 64 programs, the header read, the marker. Stop the probe at several.
  for (int k : {0, 5, 16, 17, 40, 80, 81}) {
    SCOPED_TRACE(k);
    sim::ProbeConfig config;
    config.silentAfter = k;
    test::VirtualClock clock;
    test::SimSocket socket(clock, config);
    // A fresh clock, socket and probe for each k, so each run starts on untouched flash; the
    // fixture's port is reused.
    pxr9::Link link(port_, socket, clock);
    ASSERT_EQ(link.LinkOpen("NETWORK 127.0.0.1"), 0);
    pxr9::Loader loader(link, clock, 0x27);
    test::RecordingStatus status;
    ProgressState progress;
    Reporter report{status, progress};
    EXPECT_EQ(pxr9::UpdateFirmware(loader, report, file), status::kNoAnswer);
    const uint8_t* image = socket.probe.Flash().Bytes().data() + 0x100000;
    EXPECT_FALSE(image[0] == 0xAA && image[1] == 0x55 && image[2] == 0x55 && image[3] == 0xAA);
    // 0, unlike 0x276A after a completed update.
    EXPECT_EQ(socket.probe.FirmwareWord(), 0);
    EXPECT_EQ(status.Last(),
              k < 16 ? "Erasing Firmware ... failed!" : "Programming Firmware ... failed!");
  }
}

// Independent CRC-16/ARC, bit by bit.
uint16_t BitwiseCrc(const uint8_t* data, size_t n) {
  // Reflected polynomial 0xA001, initial value 0 and no final XOR: the CRC-16/ARC parameters,
  // computed a bit at a time as a check on Crc16.
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16Test, CheckValueAndBlank) {
  const char* digits = "123456789";
  // 0xBB3D is the published CRC-16/ARC check value for the ASCII digits 123456789.
  EXPECT_EQ(Crc16(0, reinterpret_cast<const uint8_t*>(digits), 9), 0xBB3D);
  const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(IsErased(4, ff));
  const uint8_t mixed[4] = {0xFF, 0xFE, 0xFF, 0xFF};
  EXPECT_FALSE(IsErased(4, mixed));
  // A count of zero checks no bytes and is reported as erased.
  EXPECT_TRUE(IsErased(0, mixed));
}

class EraseTest : public ProbeFixture {};

TEST_F(EraseTest, ErasesEverythingButBootAndLoaderAndReportsTheCrc) {
  Flash().Poke(0x6000, 0x12);    // setup data
  Flash().Poke(0x3F0000, 0x34);  // last sector
  // 0x2000 is the first erase step (see the failure table below), so this byte is erased to 0xFF
  // before the check reads it.
  Flash().Poke(0x2100, 0x00);    // the sector after the boot sector, read by the check
  uint16_t crc = 0;
  ASSERT_EQ(pxr9::EraseAndCheckFlash(loader_, report_, crc), status::kOk);
  EXPECT_EQ(Flash().At(0x6000), 0xFF);
  EXPECT_EQ(Flash().At(0x3F0000), 0xFF);
  // 68 erase requests, one for each erase step.
  EXPECT_EQ(sent_.CountCommand(0x67), 68);
  // The CRC covers the boot and loader area 0x0-0x2FFFF as read back, with bytes 0x20-0x27 counted
  // as zeros.
  Bytes region = FlashBytes(0, 0x30000);
  std::fill(region.begin() + 0x20, region.begin() + 0x28, 0);
  EXPECT_EQ(crc, BitwiseCrc(region.data(), region.size()));
  // 1 of 68 steps is 1.47%, shown as 1.
  EXPECT_EQ(status_.texts.front(), "Erasing Flash ... ( 1% )");
  EXPECT_EQ(status_.Last(), "Checking for illegal data in boot/loader sectors");

  // The bytes 0x20-0x27 do not count.
  Flash().Poke(0x21, 0x99);
  uint16_t again = 0;
  // Only the check runs here, no erase; changing a byte in 0x20-0x27 must leave the CRC as it was.
  ASSERT_EQ(pxr9::CheckBootLoaderSectors(loader_, again), status::kOk);
  EXPECT_EQ(again, crc);
}

TEST_F(EraseTest, BlankChecksTable) {
  // The loader image ends 0x40 bytes past the loader start plus four bytes per loader word; the
  // byte there must be blank.
  const uint32_t imageEnd = sim::Pxr9Flash::kLoaderStart + 0x40 + 4 * sim::Pxr9Flash::kLoaderWords;
  struct Case {
    const char* name;
    uint32_t address;
    int32_t result;
  } cases[] = {
      {"first byte after the boot code", 0x510, status::kIllegalData},
      {"last byte of the boot code", 0x50F, status::kOk},
      {"end of the boot sector", 0x1FFF, status::kIllegalData},
      {"first byte after the loader image", imageEnd, status::kIllegalData},
      {"last word of the loader image", imageEnd - 4, status::kOk},
      {"end of the loader sectors", 0x2FFFF, status::kIllegalData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Flash().Reset();
    // A single 0x00 byte in an otherwise erased flash: inside the boot code or the loader image it
    // passes, after either it is illegal data.
    Flash().Poke(c.address, 0x00);
    // A sentinel: a failed check must leave the caller's CRC untouched.
    uint16_t crc = 0xABCD;
    EXPECT_EQ(pxr9::EraseAndCheckFlash(loader_, report_, crc), c.result);
    if (c.result != status::kOk) {
      EXPECT_EQ(crc, 0xABCD);
    }
  }
}

TEST(EraseFailure, StopsSendingButRunsProgressToTheEndAndSaysWhatWasErased) {
  struct Case {
    uint32_t failingStep;  // 1 to 68
    uint32_t firstNotErased;
  };
  // The first step, the fifth, and the first step of the 64 KiB sectors.
  for (const Case c : {Case{1, 0x2000}, Case{5, 0xA000}, Case{8, 0x30000}, Case{21, 0x100000}}) {
    SCOPED_TRACE(c.failingStep);
    test::VirtualClock clock;
    test::ScriptedSocket socket(clock);
    test::ByteQueuePort port(clock);
    pxr9::Link link(port, socket, clock);
    // The scripted socket answers only the open's ping; every later reply is queued by hand.
    socket.PingAnswer();
    ASSERT_EQ(link.LinkOpen("NETWORK 127.0.0.1"), 0);
    // Clears the open's traffic so sent holds only erase requests.
    socket.sent.clear();
    // Every step before the failing one is answered with status 0, the failing one with 1.
    for (uint32_t i = 1; i < c.failingStep; ++i) socket.Reply({0x67, 0});
    socket.Reply({0x67, 1});
    pxr9::Loader loader(link, clock, 0x27);
    test::RecordingStatus status;
    ProgressState progress;
    Reporter report{status, progress};
    uint16_t crc = 0;
    // 99 is a sentinel the call must overwrite with the number of completed steps.
    uint32_t erased = 99;
    EXPECT_EQ(pxr9::EraseAndCheckFlash(loader, report, crc, &erased), status::kEraseFailed);
    // No request is sent after the failing step.
    EXPECT_EQ(socket.sent.size(), c.failingStep);
    // The progress text still reaches 100% although the erase stopped early.
    EXPECT_EQ(status.Last(), "Erasing Flash ... ( 100% )");
    EXPECT_EQ(erased, c.failingStep - 1);
    EXPECT_EQ(pxr9::EraseStepSector(erased), c.firstNotErased);
    // The layout's sector table and EraseStepSector agree on the first sector left unerased.
    EXPECT_EQ(Pxr9FlashLayout().sectors[erased], c.firstNotErased);
  }
}

TEST(CheckFailure, AFailedReadEndsTheCheckWithItsStatus) {
  sim::ProbeConfig config;
  // 68 erase requests are answered; the 69th request, the first read of the check, is not.
  config.silentAfter = 69;  // the erases pass, the first check read is not answered
  test::VirtualClock clock;
  test::SimSocket socket(clock, config);
  test::ByteQueuePort port(clock);
  pxr9::Link link(port, socket, clock);
  ASSERT_EQ(link.LinkOpen("NETWORK 127.0.0.1"), 0);
  pxr9::Loader loader(link, clock, 0x27);
  test::RecordingStatus status;
  ProgressState progress;
  Reporter report{status, progress};
  uint16_t crc = 0x5555;
  EXPECT_EQ(pxr9::EraseAndCheckFlash(loader, report, crc), status::kNoAnswer);
  // The CRC is only written when the check completes.
  EXPECT_EQ(crc, 0x5555);
}

class TransmitTest : public ProbeFixture {
 public:
  // The lab network with the given configuration host and file.
  static NetworkSetup Lab(std::string hostIp, std::string configFile) {
    // Fields in the struct's positional order; the second and third are fixed for every lab setup.
    return {"10.0.0.5", "255.255.255.0", "10.0.0.1", std::move(hostIp), std::move(configFile)};
  }
  // Built from the fixture's loader_, declared earlier; passing store_.get() makes TransmitSetup
  // store the configuration, and nullptr skips that.
  std::unique_ptr<StoredConfiguration> store_ = std::make_unique<StoredConfiguration>(loader_);
};

TEST_F(TransmitTest, SetupBlockByteForByte) {
  const std::string name(100, 'n');
  ASSERT_EQ(pxr9::TransmitSetup(loader_,
                                {.pxrIp = "10.0.0.5",
                                 .gateway = "10.0.0.1",
                                 .hostIp = "192.168.1.20",
                                 .configFile = name},
                                nullptr),
            status::kOk);
  // The IP address at offset 8, four 0xFF bytes at 12 for the field this call leaves unset,
  // gateway at 16, host at 20.
  Bytes expected{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,  0,   0, 5,
                 0xFF, 0xFF, 0xFF, 0xFF, 10,   0,    0,    1,    192, 168, 1, 20};
  // The 100-character name is cut to 79 characters and a terminating zero, then padded with zeros
  // to 104 bytes.
  expected.insert(expected.end(), 79, 'n');
  expected.push_back(0);
  expected.resize(104, 0);
  EXPECT_EQ(FlashBytes(0x6000, 104), expected);
  // The setup block is exactly 104 bytes; the next byte stays erased.
  EXPECT_EQ(Flash().At(0x6000 + 104), 0xFF);
}

TEST_F(TransmitTest, WithoutStoreTheConfigurationSectorsAreUntouched) {
  Flash().Poke(0x200000, 0x12);
  Flash().Poke(0x210000, 0x34);
  ASSERT_EQ(pxr9::TransmitSetup(loader_, Lab("", "x.cfg"), nullptr), status::kOk);
  // An empty host address leaves its four bytes at 0xFF.
  EXPECT_EQ(FlashBytes(0x6000 + 20, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Flash().At(0x200000), 0x12);
  EXPECT_EQ(Flash().At(0x210000), 0x34);
  // Only the setup block's sector is erased.
  EXPECT_EQ(sent_.CountCommand(0x67), 1);
}

TEST_F(TransmitTest, StoresTheConfigurationAndRegisterFiles) {
  const std::string regsA = "REGISTER A\n";
  const Bytes regsB(3000, 0xB2);
  dir_.Write("a.def", regsA);
  dir_.Write("b def.bin", regsB);
  // Only FILE lines with a $ name in the [REGS] section count: the [TARGET] line and the missing
  // file under [OTHER] are skipped, and a quoted name may hold a space.
  const std::string config =
      "; board configuration\n[TARGET]\nFILE ignored.def\n[REGS] ; registers\n"
      "#2 FILE $a.def\n  FILE \"$b def.bin\"\n#70 FILE $a.def\nMEMORY 0x1000\n[OTHER]\n"
      "#3 FILE $missing.def\n";
  const std::string path = dir_.Write("board.cfg", config);
  ASSERT_EQ(pxr9::TransmitSetup(loader_, Lab("", path), store_.get()), status::kOk);
  // The configuration text is stored verbatim at 0x200000.
  EXPECT_EQ(FlashBytes(0x200000, static_cast<uint32_t>(config.size())),
            Bytes(config.begin(), config.end()));
  EXPECT_EQ(Flash().At(0x200000 + static_cast<uint32_t>(config.size())), 0xFF);
  // The register section at 0x210000 holds each file's bytes after one lead byte: 0x82 for #2,
  // 0x80 without a number, 0x86 for #70.
  Bytes section{0x82};
  section.insert(section.end(), regsA.begin(), regsA.end());
  section.push_back(0x80);
  section.insert(section.end(), regsB.begin(), regsB.end());
  section.push_back(0x86);
  section.insert(section.end(), regsA.begin(), regsA.end());
  EXPECT_EQ(FlashBytes(0x210000, static_cast<uint32_t>(section.size())), section);
  EXPECT_EQ(Flash().At(0x210000 + static_cast<uint32_t>(section.size())), 0xFF);
}

TEST_F(TransmitTest, ValidHostAddressClearsAStoredConfiguration) {
  Flash().Poke(0x200000, 0x12);
  // The configuration file does not exist, yet the call succeeds and erases the stored
  // configuration.
  ASSERT_EQ(pxr9::TransmitSetup(loader_, Lab("10.0.0.9", "/no/such.cfg"), store_.get()),
            status::kOk);
  EXPECT_EQ(Flash().At(0x200000), 0xFF);
}

TEST_F(TransmitTest, FailuresTable) {
  struct Case {
    const char* name;
    std::string hostIp;
    std::function<std::string(TransmitTest&)> config;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"missing configuration file", "", [](TransmitTest& t) { return t.dir_.File("none.cfg"); },
       status::kConfigTooLarge},
      {"broadcast host address counts as none", "255.255.255.255",
       [](TransmitTest& t) { return t.dir_.File("none.cfg"); }, status::kConfigTooLarge},
      {"a directory as configuration file", "", [](TransmitTest& t) { return t.dir_.Path(); },
       status::kConfigTooLarge},
      {"configuration of 64 KiB", "",
       [](TransmitTest& t) { return t.dir_.Write("big.cfg", std::string(65536, ' ')); },
       status::kConfigTooLarge},
      {"missing register file", "",
       [](TransmitTest& t) { return t.dir_.Write("m.cfg", "[REGS]\nFILE $gone.def\n"); },
       status::kRegisterPath},
      {"FILE without a name", "",
       [](TransmitTest& t) { return t.dir_.Write("n.cfg", "[REGS]\nFILE\n"); },
       status::kRegisterPath},
      {"register path too long", "",
       [](TransmitTest& t) {
         return t.dir_.Write("p.cfg", "[REGS]\nFILE $" + std::string(300, 'r') + "\n");
       },
       status::kRegisterPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What the probe stored before: none of it may be lost to a configuration that cannot be
    // stored.
    Flash().Reset();
    Flash().Poke(0x6000, 0x11);
    Flash().Poke(0x200000, 0x22);
    Flash().Poke(0x210000, 0x33);
    sent_.frames.clear();
    EXPECT_EQ(pxr9::TransmitSetup(loader_, Lab(c.hostIp, c.config(*this)), store_.get()), c.result);
    // No erase request went out, so the three bytes below keep their values.
    EXPECT_EQ(sent_.CountCommand(0x67), 0);
    EXPECT_EQ(Flash().At(0x6000), 0x11);
    EXPECT_EQ(Flash().At(0x200000), 0x22);
    EXPECT_EQ(Flash().At(0x210000), 0x33);
  }
}

TEST_F(TransmitTest, ASetupBlockThatReadsBackOtherwiseFails) {
  // Byte 7 of the setup block must read 0xFF; this worn byte reads back otherwise, so the
  // read-back check fails.
  Flash().Wear(0x6000 + 7, 0x01);  // a byte of the block that must read 0xFF
  const std::string config = dir_.Write("ok.cfg", "CONFIG\n[REGS]\n");
  EXPECT_EQ(pxr9::TransmitSetup(loader_, Lab("", config), store_.get()), status::kIllegalData);
  // Nothing is stored after a setup block that did not verify.
  EXPECT_EQ(sent_.CountCommand(0x68), 1);
  EXPECT_EQ(Flash().At(0x200000), 0xFF);
}

class ShortIdentityTest : public ProbeFixture {
 protected:
  static sim::ProbeConfig Config() {
    sim::ProbeConfig c;
    // An identity reply of 15 bytes lacks the serial number TransmitSetup needs.
    c.identityLength = 15;
    return c;
  }
  // Hands the short-identity probe configuration to the fixture's constructor.
  ShortIdentityTest() : ProbeFixture(Config()) {}
};

TEST_F(ShortIdentityTest, TransmitWithoutSerialNumberFails) {
  EXPECT_EQ(pxr9::TransmitSetup(loader_, {.pxrIp = "10.0.0.5", .hostIp = "1.2.3.4"}, nullptr),
            status::kUnexpectedReply);
  // The missing serial number is detected before any erase.
  EXPECT_EQ(sent_.CountCommand(0x67), 0);
}

}  // namespace
}  // namespace pxr
