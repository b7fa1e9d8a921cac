// PXR7 firmware update, flash erase and setup block against the in-process simulated PXR7.
#include <gtest/gtest.h>

#include "firmware/pxr7_update.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/pxr7_loader.h"
#include "setupdata/pxr7_setup_block.h"
#include "sim/firmware_writer.h"
#include "tests/support/recording_status.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// The data record lines of an S-record text (without its header and end records).
std::string DataLines(const std::string& text) {
  const size_t first = text.find('\n') + 1;
  const size_t last = text.rfind('\n', text.size() - 2) + 1;
  return text.substr(first, last - first);
}

class Pxr7Fixture : public ::testing::Test {
 protected:
  explicit Pxr7Fixture(sim::ProbeConfig config = {}) : port_(clock_, Config(config)) {
    EXPECT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
  }
  static sim::ProbeConfig Config(sim::ProbeConfig c) {
    c.identityLength = c.identityLength == 21 ? 15 : c.identityLength;
    return c;
  }
  sim::Pxr7Flash& Flash() { return port_.probe.Flash(); }
  Bytes FlashBytes(uint32_t address, uint32_t count) {
    Bytes out(count);
    Flash().Read(address, out.data(), count);
    return out;
  }
  bool MarkerPresent() { return FlashBytes(0x01040000, 4) == Bytes{0xAA, 0x55, 0x55, 0xAA}; }
  // A firmware file of the given S-record text.
  std::string File(const std::string& text) { return dir_.Write("PX7COPGD.107", text); }

  test::VirtualClock clock_;
  test::Pxr7LinePort port_;
  pxr7::Link link_{port_, clock_};
  pxr7::Loader loader_{link_, clock_};
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_{status_, progress_};
  test::TempDir dir_;
};

using Pxr7UpdateTest = Pxr7Fixture;

TEST_F(Pxr7UpdateTest, EveryRecordIsProgrammedPaddedToWordsAndTheMarkerWrittenLast) {
  const Bytes five = {1, 2, 3, 4, 5};
  const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string text = sim::ToSRecords(five, 0x01040010, 16, "HDR");
  const std::string more = sim::ToSRecords(eight, 0x01080000, 16, "HDR");
  // Two files' records, one header and one end record between them: valid lines all.
  text += more;
  ASSERT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(text)), status::kOk);
  EXPECT_EQ(FlashBytes(0x01040010, 8), (Bytes{1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(FlashBytes(0x01080000, 8), eight);
  EXPECT_TRUE(MarkerPresent());
  EXPECT_EQ(status_.texts.front(), "Firmware: Erasing Flash ...");
  EXPECT_TRUE(status_.Saw("Firmware: Programming Flash ..."));
  EXPECT_TRUE(status_.Saw("Firmware: Programming Flash ... ( 100% )"));
  EXPECT_EQ(status_.Last(), "Firmware: Programming Flash ... passed!");
}

TEST_F(Pxr7UpdateTest, FilesWithoutDataRecordsStillGetTheMarker) {
  for (const std::string& text : {std::string(), std::string("S0030000FC\nS70500000000FA\n")}) {
    SCOPED_TRACE(text.empty() ? "empty file" : "header and end record only");
    Flash().Program(0x010C0000, Bytes{0}.data(), 1);
    status_.texts.clear();
    ASSERT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(text)), status::kOk);
    EXPECT_EQ(Flash().At(0x010C0000), 0xFF);  // the three sectors were erased
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(status_.Last(), "Firmware: Programming Flash ... passed!");
  }
}

TEST_F(Pxr7UpdateTest, AFileThatCouldNeverLoadErasesNothing) {
  const std::string goodLine = DataLines(sim::ToSRecords({1, 2, 3, 4}, 0x01040100, 16, "HDR"));
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"a bad line in the middle", goodLine + "S3FF nonsense\n" + goodLine},
      {"a bad checksum", "S30901040100010203040000\n"},
      {"a line over 255 characters", sim::ToSRecords(Bytes(126, 0x11), 0x01040000, 126, "H")},
      {"a record in the setup sector", sim::ToSRecords({1, 2, 3, 4}, 0x01008000, 16, "H")},
      {"a record past the firmware sectors", sim::ToSRecords({1, 2, 3, 4}, 0x010FFFFE, 16, "H")},
      {"binary junk", std::string("\x01\x02\xff\xfe\x00junk", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A probe with firmware: none of it may be lost to a file that cannot load.
    Flash().Program(0x01040000, Bytes{0xAA, 0x55, 0x55, 0xAA}.data(), 4);
    Flash().Program(0x01080000, Bytes{0x12}.data(), 1);
    status_.texts.clear();
    port_.framesHeard = 0;
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(c.text)), status::kInvalidFirmware);
    EXPECT_EQ(port_.framesHeard, 0);
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(Flash().At(0x01080000), 0x12);
    EXPECT_EQ(status_.texts, std::vector<std::string>{"Firmware: Programming Flash ... failed!"});
  }
}

TEST_F(Pxr7UpdateTest, AMissingFileChangesNothing) {
  port_.framesHeard = 0;
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, ""), status::kInvalidFirmware);
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, dir_.File("PX7COPGD.999")),
            status::kInvalidFirmware);
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, dir_.Path()), status::kInvalidFirmware);
  EXPECT_TRUE(status_.texts.empty());
  EXPECT_EQ(port_.framesHeard, 0);
}

TEST(Pxr7Interrupted, AnInterruptedUpdateNeverLeavesTheMarker) {
  test::TempDir dir;
  const std::string file =
      dir.Write("PX7COPGD.107", sim::ToSRecords(Bytes(64 * 16, 0x5A), 0x01040000, 16, "HDR"));
  // Requests after the identity-free open: 3 erases, 64 programs, the marker.
  for (int k : {0, 2, 3, 30, 67}) {
    SCOPED_TRACE(k);
    sim::ProbeConfig config;
    config.identityLength = 15;
    config.silentAfter = k;
    test::VirtualClock clock;
    test::Pxr7LinePort port(clock, config);
    pxr7::Link link(port, clock);
    ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
    pxr7::Loader loader(link, clock);
    test::RecordingStatus status;
    ProgressState progress;
    Reporter report{status, progress};
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader, report, file), status::kNoAnswer7);
    EXPECT_NE(port.probe.FirmwareWord() >> 8, 0x13);
    EXPECT_EQ(status.Last(), k < 3 ? "Firmware: Erasing Flash ... failed!"
                                   : "Firmware: Programming Flash ... failed!");
  }
}

TEST(Pxr7Erase, TheFirstRefusedSectorEndsTheErase) {
  test::VirtualClock clock;
  test::ScriptedLinePort port(clock);
  port.answers.push_back({{0x00, 0x01, 0x00}});
  pxr7::Link link(port, clock);
  ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  pxr7::Loader loader(link, clock);
  port.frames.clear();
  port.answers = {
      {{0x00, 0x02, 0x67, 0x00}}, {{0x00, 0x02, 0x67, 0x00}}, {{0x00, 0x02, 0x67, 0x01}}};
  EXPECT_EQ(pxr7::EraseAllFlashSectors(loader), status::kEraseFailed);
  ASSERT_EQ(port.frames.size(), 3u);
  EXPECT_EQ(port.frames[0], (Bytes{0x10, 0x05, 0x67, 0x01, 0x00, 0x80, 0x00}));
  EXPECT_EQ(port.frames[2], (Bytes{0x10 | 0x80, 0x05, 0x67, 0x01, 0x01, 0x00, 0x00}));
}

TEST_F(Pxr7UpdateTest, EraseAllFlashSectorsLeavesBootAndLoader) {
  const Bytes boot = FlashBytes(0x01000000, 64);
  for (uint32_t a :
       {0x01008000u, 0x0100C000u, 0x01010000u, 0x01040000u, 0x01080000u, 0x010C0000u}) {
    Flash().Program(a, Bytes{0}.data(), 1);
  }
  ASSERT_EQ(pxr7::EraseAllFlashSectors(loader_), status::kOk);
  for (uint32_t a :
       {0x01008000u, 0x0100C000u, 0x01010000u, 0x01040000u, 0x01080000u, 0x010C0000u}) {
    EXPECT_EQ(Flash().At(a), 0xFF) << std::hex << a;
  }
  EXPECT_EQ(FlashBytes(0x01000000, 64), boot);
}

using Pxr7SetupTest = Pxr7Fixture;

TEST_F(Pxr7SetupTest, TheSetupBlockByteForByte) {
  const std::string name(100, 'n');
  ASSERT_EQ(pxr7::WriteSetupBlock(loader_, "", "10.0.0.5", "255.255.0.0", "10.0.0.1", name),
            status::kOk);
  Bytes expected{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,   0,    0,    5,
                 255,  255,  0,    0,    10,   0,    0,    1,    0xFF, 0xFF, 0xFF, 0xFF};
  expected.insert(expected.end(), 79, 'n');
  expected.push_back(0);
  expected.resize(104, 0);
  EXPECT_EQ(FlashBytes(0x01008000, 104), expected);
  EXPECT_EQ(Flash().At(0x01008000 + 104), 0xFF);
}

TEST(Pxr7Setup, ATenCharacterSerialNumberGivesTheSameMac) {
  sim::ProbeConfig config;
  config.identityLength = 17;
  config.serialNumber = "1234567890";
  test::VirtualClock clock;
  test::Pxr7LinePort port(clock, config);
  pxr7::Link link(port, clock);
  ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  pxr7::Loader loader(link, clock);
  ASSERT_EQ(pxr7::WriteSetupBlock(loader, "1.2.3.4", "10.0.0.5", "", "", "cfg"), status::kOk);
  Bytes mac(6);
  port.probe.Flash().Read(0x01008000, mac.data(), 6);
  EXPECT_EQ(mac, (Bytes{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56}));
}

TEST_F(Pxr7SetupTest, AReadBackThatDiffersFails) {
  Flash().Wear(0x01008000 + 6, 0x80);
  EXPECT_EQ(pxr7::WriteSetupBlock(loader_, "", "10.0.0.5", "", "", ""), status::kIllegalData);
}

TEST(Pxr7Setup, WithoutASerialNumberNothingIsErased) {
  sim::ProbeConfig config;
  config.identityLength = 16;  // an identity of unexpected length carries no serial number
  test::VirtualClock clock;
  test::Pxr7LinePort port(clock, config);
  pxr7::Link link(port, clock);
  ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  pxr7::Loader loader(link, clock);
  port.probe.Flash().Program(0x01008000, Bytes{0x42}.data(), 1);
  EXPECT_EQ(pxr7::WriteSetupBlock(loader, "", "10.0.0.5", "", "", ""), status::kUnexpectedReply7);
  EXPECT_EQ(port.probe.Flash().At(0x01008000), 0x42);
}

}  // namespace
}  // namespace pxr
