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
  // Skips the first line, the header record; if the text has no newline, npos + 1 wraps to 0 and
  // nothing is skipped.
  const size_t first = text.find('\n') + 1;
  // The search starts at size() - 2, which steps over the final newline, so last is the start of
  // the end record's line. In "S0..\nA\nB\nS7..\n" the result is "A\nB\n", each data line keeping
  // its newline.
  const size_t last = text.rfind('\n', text.size() - 2) + 1;
  return text.substr(first, last - first);
}

// Runs the real link and loader against the simulated probe behind a line port, all on a virtual
// clock. Members are built in declaration order, so clock_ and port_ must stay above link_ and
// loader_, which take them by reference.
class Pxr7Fixture : public ::testing::Test {
 protected:
  // The link is opened at construction, so every test starts with it open. A failed open is only
  // recorded and does not stop the test body.
  explicit Pxr7Fixture(sim::ProbeConfig config = {}) : port_(clock_, Config(config)) {
    EXPECT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
  }
  // Any identityLength of 21 becomes 15, the length the other tests use for an identity-free open;
  // every other value passes through unchanged.
  static sim::ProbeConfig Config(sim::ProbeConfig c) {
    c.identityLength = c.identityLength == 21 ? 15 : c.identityLength;
    return c;
  }
  sim::FlashModel& Flash() { return port_.probe.Flash(); }
  // Reads straight from the simulated flash model and not over the link, so these reads add no
  // frames to the port's count.
  Bytes FlashBytes(uint32_t address, uint32_t count) {
    Bytes out(count);
    Flash().Read(address, out.data(), count);
    return out;
  }
  // The update's completion marker is these four bytes at the start of the 0x01040000 sector. The
  // tests take their presence to mean that the update finished.
  bool MarkerPresent() { return FlashBytes(0x01040000, 4) == Bytes{0xAA, 0x55, 0x55, 0xAA}; }
  // A firmware file of the given S-record text.
  std::string File(const std::string& text) { return dir_.Write("PX7COPGD.107", text); }

  test::VirtualClock clock_;
  test::Pxr7LinePort port_;
  pxr7::Link link_{port_, clock_};
  pxr7::Loader loader_{link_, clock_};
  test::RecordingStatus status_;
  ProgressState progress_;
  // The reporter writes status texts into status_ and keeps its progress in progress_, which lasts
  // beyond a single update call.
  Reporter report_{status_, progress_};
  test::TempDir dir_;
};

using Pxr7UpdateTest = Pxr7Fixture;

// Splices two S-record texts into one file, so a second header record appears between the data
// records and only the second end record remains.
TEST_F(Pxr7UpdateTest, EveryRecordIsProgrammedPaddedToWordsAndTheMarkerWrittenLast) {
  const Bytes five = {1, 2, 3, 4, 5};
  const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string text = sim::ToSRecords(five, 0x01040010, 16, "HDR");
  // The search steps back over the final newline to the start of the end record's line, and the
  // erase keeps the newline before it.
  text.erase(text.rfind('\n', text.size() - 2) + 1);  // without its end record
  // A second header record between the data records: valid lines all.
  text += sim::ToSRecords(eight, 0x01080000, 16, "HDR");
  ASSERT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(text)), status::kOk);
  // The five programmed bytes read back as eight, the last three 0xFF.
  EXPECT_EQ(FlashBytes(0x01040010, 8), (Bytes{1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(FlashBytes(0x01080000, 8), eight);
  EXPECT_TRUE(MarkerPresent());
  // Erasing is reported before any programming text.
  EXPECT_EQ(status_.texts.front(), "Firmware: Erasing Flash ...");
  EXPECT_TRUE(status_.Saw("Firmware: Programming Flash ..."));
  EXPECT_TRUE(status_.Saw("Firmware: Programming Flash ... ( 100% )"));
  EXPECT_EQ(status_.Last(), "Firmware: Programming Flash ... passed!");
}

TEST_F(Pxr7UpdateTest, FilesThatEndCleanlyLoad) {
  // A record may cover the marker's four bytes if it holds only 0xFF there. The last case below,
  // with 0xFF FF FF 7F, is rejected.
  Bytes withSlot = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  const std::string good = sim::ToSRecords({1, 2, 3, 4}, 0x01040100, 16, "HDR");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"the image's first record holds 0xFF in the marker's bytes",
       sim::ToSRecords(withSlot, 0x01040000, 16, "HDR")},
      {"a Ctrl-Z after the end record, then line ends", good + "\x1a\r\n\n"},
      {"an S8 end record", "S3090104010001020304E6\nS804000000FB\n"},
      {"CR LF line ends", "S0030000FC\r\nS3090104010001020304E6\r\nS70500000000FA\r\n"},
  };
  // Flash is not reset between cases, because each update erases the firmware sectors itself. Only
  // the status texts are cleared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_.texts.clear();
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(c.text)), status::kOk);
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(status_.Last(), "Firmware: Programming Flash ... passed!");
  }
}

TEST_F(Pxr7UpdateTest, AFileThatCouldNeverLoadErasesNothing) {
  const std::string good = sim::ToSRecords({1, 2, 3, 4}, 0x01040100, 16, "HDR");
  const std::string goodLine = DataLines(good);
  // The 126-byte case gives a 266-character line (2 type, 2 count, 8 address, 252 data and 2
  // checksum characters), over the 255 limit.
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
      {"an empty file", ""},
      {"header and end record only", "S0030000FC\nS70500000000FA\n"},
      {"no end record (cut at a line end)", "S0030000FC\n" + goodLine},
      {"data after the end record", good + goodLine},
      {"a header after the end record", good + "S0030000FC\n"},
      {"a Ctrl-Z in the middle",
       "S0030000FC\n" + goodLine + "\x1a" + goodLine + "S70500000000FA\n"},
      {"text after a Ctrl-Z", good + "\x1a" + "x\n"},
      {"two records over the same bytes",
       "S0030000FC\n" + goodLine + DataLines(sim::ToSRecords({9, 9}, 0x01040102, 16, "H")) +
           "S70500000000FA\n"},
      {"a record over the marker's bytes",
       sim::ToSRecords({0xFF, 0xFF, 0xFF, 0x7F}, 0x01040000, 16, "H")},
      {"one byte into the marker's last", sim::ToSRecords({0x00}, 0x01040003, 16, "H")},
  };
  // In every case the file must be rejected before the first request, so the flash keeps what was
  // programmed just before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A probe with firmware: none of it may be lost to a file that cannot load.
    Flash().Program(0x01040000, Bytes{0xAA, 0x55, 0x55, 0xAA}.data(), 4);
    Flash().Program(0x01080000, Bytes{0x12}.data(), 1);
    status_.texts.clear();
    port_.framesHeard = 0;
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, File(c.text)), status::kInvalidFirmware);
    // Zero frames shows that the whole file was checked before the first erase request was sent.
    EXPECT_EQ(port_.framesHeard, 0);
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(Flash().At(0x01080000), 0x12);
    // The only text is the programming failure; no "Erasing" text appears, unlike an update that
    // fails on the wire.
    EXPECT_EQ(status_.texts, std::vector<std::string>{"Firmware: Programming Flash ... failed!"});
  }
}

// A path that cannot be read is rejected without sending a frame, and without a status text,
// unlike a file that was read but is invalid.
TEST_F(Pxr7UpdateTest, AMissingFileChangesNothing) {
  port_.framesHeard = 0;
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, ""), status::kInvalidFirmware);
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, dir_.File("PX7COPGD.999")),
            status::kInvalidFirmware);
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, dir_.Path()), status::kInvalidFirmware);
  EXPECT_TRUE(status_.texts.empty());
  EXPECT_EQ(port_.framesHeard, 0);
}

// 64 * 16 bytes at 16 per record gives 64 records. With 3 erases and the marker that makes 68
// requests, numbered 0 to 67.
TEST(Pxr7Interrupted, AnInterruptedUpdateNeverLeavesTheMarker) {
  test::TempDir dir;
  const std::string file =
      dir.Write("PX7COPGD.107", sim::ToSRecords(Bytes(64 * 16, 0x5A), 0x01040010, 16, "HDR"));
  // Requests after the identity-free open: 3 erases, 64 programs, the marker.
  for (int k : {0, 2, 3, 30, 67}) {
    SCOPED_TRACE(k);
    sim::ProbeConfig config;
    config.identityLength = 15;
    // The probe stops answering after k requests, so the update meets silence at request number k.
    config.silentAfter = k;
    test::VirtualClock clock;
    test::Pxr7LinePort port(clock, config);
    pxr7::Link link(port, clock);
    ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
    pxr7::Loader loader(link, clock);
    test::RecordingStatus status;
    ProgressState progress;
    Reporter report{status, progress};
    // Every cut ends in kNoAnswer7, whichever phase it falls in.
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader, report, file), status::kNoAnswer7);
    // This check stands for "no marker", as at the check marked that way below. It holds even when
    // only the marker request goes unanswered.
    EXPECT_NE(port.probe.FirmwareWord() >> 8, 0x13);
    // The first three requests are erases, so k below 3 fails in the erase phase.
    EXPECT_EQ(status.Last(), k < 3 ? "Firmware: Erasing Flash ... failed!"
                                   : "Firmware: Programming Flash ... failed!");
  }
}

TEST_F(Pxr7UpdateTest, AVerifiedUpdateReadsTheSectorsBackBeforeTheMarker) {
  // 64 bytes at 16 per record gives 4 records inside the 0x01040000 to 0x010C0000 firmware range.
  const std::string file = File(sim::ToSRecords(Bytes(64, 0x5A), 0x01060000, 16, "HDR"));
  pxr7::FirmwareVerify verify;
  ASSERT_EQ(pxr7::FlashFirmwareFile(loader_, report_, file, &verify), status::kOk);
  EXPECT_FALSE(verify.differed);
  EXPECT_TRUE(MarkerPresent());
  EXPECT_TRUE(status_.Saw("Firmware: Verifying Flash ..."));
  EXPECT_EQ(status_.Last(), "Firmware: Programming Flash ... passed!");

  // Worn bits: the flash reads back otherwise than programmed, inside and outside the records.
  for (uint32_t worn : {0x01060021u, 0x010A0000u}) {
    SCOPED_TRACE(worn);
    sim::ProbeConfig config;
    config.identityLength = 15;
    // Each worn address gets a fresh probe that shares the fixture's clock and reporter.
    test::Pxr7LinePort port(clock_, config);
    port.probe.WearFlash(worn, 0x0F);
    pxr7::Link link(port, clock_);
    ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
    pxr7::Loader loader(link, clock_);
    status_.texts.clear();
    // Without the read-back the update passes: the default sends no read request.
    port.framesHeard = 0;
    ASSERT_EQ(pxr7::FlashFirmwareFile(loader, report_, file), status::kOk);
    // 3 erases + 4 records + 1 marker = 8 frames, with no read request among them.
    EXPECT_EQ(port.framesHeard, 3 + 4 + 1);
    // Removes the marker left by the unverified run, so the marker check below reflects only the
    // verified run.
    port.probe.Flash().EraseSector(0x01040000);
    pxr7::FirmwareVerify worn7;
    // The read-back happens before the marker is written. A mismatch therefore returns
    // kIllegalData and leaves no marker.
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader, report_, file, &worn7), status::kIllegalData);
    EXPECT_TRUE(worn7.differed);
    // The first differing address is reported, whether it lies inside a record or only in erased
    // space.
    EXPECT_EQ(worn7.firstDifference, worn);
    EXPECT_NE(port.probe.FirmwareWord() >> 8, 0x13);  // no marker
    EXPECT_EQ(status_.Last(), "Firmware: Verifying Flash ... failed!");
  }
}

// FlashFirmwareFile against a scripted loader: every request as bytes.
class Pxr7FlashScriptTest : public ::testing::Test {
 protected:
  // Queues the answer for the link open, then clears the recorded frames so that frame 0 is the
  // loader's first request.
  Pxr7FlashScriptTest() {
    port_.answers.push_back({{0x00, 0x01, 0x00}});
    EXPECT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
    port_.frames.clear();
  }
  void Answer(const Bytes& payload) {
    // An answer frame is 0x00, a one-byte payload length, then the payload.
    Bytes frame{0x00, static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    port_.answers.push_back({frame});
  }
  void Erased(int n) {
    // 0x67 with status 0 is an accepted erase.
    for (int i = 0; i < n; ++i) Answer({0x67, 0x00});
  }
  void Programmed(int n, uint8_t status = 0) {
    // 0x68 with the given status and four zero bytes answers a program request; a nonzero status
    // means it was refused.
    for (int i = 0; i < n; ++i) Answer({0x68, status, 0, 0, 0, 0});
  }
  Bytes Payload(size_t i) const {
    // Drops the first two bytes of each sent frame; the erase test below shows their raw form.
    return Bytes(port_.frames[i].begin() + 2, port_.frames[i].end());
  }
  std::vector<std::string> ProgressTexts() const {
    std::vector<std::string> texts;
    // Only the progress texts carry a '%', so this leaves out the phase and result texts.
    for (const auto& t : status_.texts) {
      if (t.find('%') != std::string::npos) texts.push_back(t);
    }
    return texts;
  }

  test::VirtualClock clock_;
  test::ScriptedLinePort port_{clock_};
  pxr7::Link link_{port_, clock_};
  pxr7::Loader loader_{link_, clock_};
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_{status_, progress_};
  test::TempDir dir_;
};

// Two records of four bytes and the end record: 23, 23 and 15 characters.
const char kTwoRecords[] =
    "S3090104010001020304E6\n"
    "S3090104020005060708D5\n"
    "S70500000000FA\n";

// Five bytes at 0x01040010, then the two four-byte records: three program requests for records,
// then the marker.
TEST_F(Pxr7FlashScriptTest, EveryRequestAsBytes) {
  const std::string file = dir_.Write(
      "PX7COPGD.107", "S0030000FC\nS30A010400100102030405D1\n" + std::string(kTwoRecords));
  Erased(3);
  Programmed(4);
  ASSERT_EQ(pxr7::FlashFirmwareFile(loader_, report_, file), status::kOk);
  ASSERT_EQ(port_.frames.size(), 7u);
  // An erase request is 0x67 followed by the sector address, big-endian. The three sectors are
  // 0x01040000, 0x01080000 and 0x010C0000.
  EXPECT_EQ(Payload(0), (Bytes{0x67, 0x01, 0x04, 0x00, 0x00}));
  EXPECT_EQ(Payload(1), (Bytes{0x67, 0x01, 0x08, 0x00, 0x00}));
  EXPECT_EQ(Payload(2), (Bytes{0x67, 0x01, 0x0C, 0x00, 0x00}));
  // Five bytes go out as eight, padded with 0xFF.
  EXPECT_EQ(Payload(3),
            (Bytes{0x68, 0x01, 0x04, 0x00, 0x10, 0x00, 0x08, 1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Payload(4), (Bytes{0x68, 0x01, 0x04, 0x01, 0x00, 0x00, 0x04, 1, 2, 3, 4}));
  EXPECT_EQ(Payload(5), (Bytes{0x68, 0x01, 0x04, 0x02, 0x00, 0x00, 0x04, 5, 6, 7, 8}));
  // The marker goes last and on its own, to 0x01040000, after every record was accepted.
  EXPECT_EQ(Payload(6), (Bytes{0x68, 0x01, 0x04, 0x00, 0x00, 0x00, 0x04, 0xAA, 0x55, 0x55, 0xAA}));
}

// Each case queues accepted answers, then one failing answer. The frame count shows that nothing
// is sent after the failure: for example 3 erases + 1 record + the refused one = 5.
TEST_F(Pxr7FlashScriptTest, RefusedRequestsTable) {
  const std::string file = dir_.Write("PX7COPGD.107", kTwoRecords);
  struct Case {
    const char* name;
    int erases, programs;  // answered with status 0
    Bytes last;            // the answer of the request that fails (empty: none)
    int32_t result;
    size_t frames;
    const char* text;
  } cases[] = {
      {"the second erase refused",
       1,
       0,
       {0x67, 0x01},
       status::kEraseFailed,
       2,
       "Firmware: Erasing Flash ... failed!"},
      {"the second record refused",
       3,
       1,
       {0x68, 0x01, 0, 0, 0, 0},
       status::kProgramFailed,
       5,
       "Firmware: Programming Flash ... failed!"},
      {"a record answered short",
       3,
       0,
       {0x68, 0x00},
       status::kUnexpectedReply7,
       4,
       "Firmware: Programming Flash ... failed!"},
      {"the marker refused",
       3,
       2,
       {0x68, 0x01, 0, 0, 0, 0},
       status::kProgramFailed,
       6,
       "Firmware: Programming Flash ... failed!"},
  };
  // Port and status are reset per case, but the reporter's progress state is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port_.frames.clear();
    port_.answers.clear();
    status_.texts.clear();
    Erased(c.erases);
    Programmed(c.programs);
    Answer(c.last);
    EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, file), c.result);
    EXPECT_EQ(port_.frames.size(), c.frames);
    EXPECT_EQ(status_.Last(), c.text);
  }
}

// kTwoRecords is 23 + 23 + 15 = 61 bytes, and 23 * 100 / 61 = 37.7, shown as 37%.
TEST_F(Pxr7FlashScriptTest, TheProgressStateLastsAcrossUpdates) {
  const std::string file = dir_.Write("PX7COPGD.107", kTwoRecords);
  // The first update fails at its first record: 23 of 61 bytes read, 37%.
  Erased(3);
  // The first record's program is refused with status 0x01.
  Programmed(1, 0x01);
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, file), status::kProgramFailed);
  EXPECT_EQ(ProgressTexts(), std::vector<std::string>{"Firmware: Programming Flash ... ( 37% )"});
  status_.texts.clear();
  // The second shows no 37% again: it was the last percentage shown.
  Erased(3);
  Programmed(3);
  // 46 of 61 bytes gives 75% and 61 gives 100%. The first record's 37% is not shown because it
  // equals the last percentage, which the reporter kept from the first update.
  EXPECT_EQ(pxr7::FlashFirmwareFile(loader_, report_, file), status::kOk);
  EXPECT_EQ(ProgressTexts(),
            (std::vector<std::string>{"Firmware: Programming Flash ... ( 75% )",
                                      "Firmware: Programming Flash ... ( 100% )"}));
}

TEST_F(Pxr7FlashScriptTest, WriteSetupBlockFailuresTable) {
  // The identity answer ends with the eight-character serial number "12345678", 15 bytes in all.
  Bytes identity{0x64, 0x01, 0x07, 0x13, 0x07, 0x1B, 0x5D};
  for (char c : std::string("12345678")) identity.push_back(static_cast<uint8_t>(c));
  struct Case {
    const char* name;
    std::vector<Bytes> answers;  // after the identity
    int32_t result;
    size_t frames;
  } cases[] = {
      {"the erase refused", {{0x67, 0x01}}, status::kEraseFailed, 3},
      {"the block refused", {{0x67, 0x00}, {0x68, 0x01, 0, 0, 0, 0}}, status::kProgramFailed, 4},
      {"the read-back unanswered",
       {{0x67, 0x00}, {0x68, 0x00, 0, 0, 0, 0}},
       status::kNoAnswer7,
       4 + 3},
      {"the read-back short",
       {{0x67, 0x00}, {0x68, 0x00, 0, 0, 0, 0}, {0x65, 0x00}},
       status::kUnexpectedReply7,
       5},
  };
  // Each case answers frame 0 and the identity request, then the listed answers. A missing answer
  // leaves the request unanswered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port_.frames.clear();
    port_.answers.clear();
    Answer({0x00});
    Answer(identity);
    for (const Bytes& a : c.answers) Answer(a);
    EXPECT_EQ(pxr7::WriteSetupBlock(loader_, {.pxrIp = "10.0.0.5", .configFile = "cfg"}), c.result);
    ASSERT_EQ(port_.frames.size(), c.frames);
    // The setup sector 0x01008000 is always erased before the block is programmed.
    EXPECT_EQ(Payload(2), (Bytes{0x67, 0x01, 0x00, 0x80, 0x00}));
    // A program frame exists when the erase was answered: a 7-byte header followed by a 104-byte
    // block.
    if (c.frames > 3) {
      const Bytes program = Payload(3);
      ASSERT_EQ(program.size(), 7u + 104u);
      EXPECT_EQ(Bytes(program.begin(), program.begin() + 7),
                (Bytes{0x68, 0x01, 0x00, 0x80, 0x00, 0x00, 104}));
    }
    // The read-back request is 0x65 with the same address and length as the program request.
    if (c.frames > 4) {
      EXPECT_EQ(Payload(4), (Bytes{0x65, 0x01, 0x00, 0x80, 0x00, 0x00, 104}));
    }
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
  // Answers come as whole frames here: two accepted erases, then a refused one.
  port.answers = {
      {{0x00, 0x02, 0x67, 0x00}}, {{0x00, 0x02, 0x67, 0x00}}, {{0x00, 0x02, 0x67, 0x01}}};
  int erased = -1;
  EXPECT_EQ(pxr7::EraseAllFlashSectors(loader, &erased), status::kEraseFailed);
  // The erase runs in address order from 0x01008000. It stops at the refused third sector,
  // 0x01010000, and reports the two that were erased before it.
  EXPECT_EQ(erased, 2);  // 0x01008000 and 0x0100C000
  ASSERT_EQ(port.frames.size(), 3u);
  EXPECT_EQ(port.frames[0], (Bytes{0x10, 0x05, 0x67, 0x01, 0x00, 0x80, 0x00}));
  // The frames differ in their first byte: the third has the 0x80 bit set, which the first lacks.
  EXPECT_EQ(port.frames[2], (Bytes{0x10 | 0x80, 0x05, 0x67, 0x01, 0x01, 0x00, 0x00}));
}

TEST_F(Pxr7UpdateTest, EraseAllFlashSectorsLeavesBootAndLoader) {
  const Bytes boot = FlashBytes(0x01000000, 64);
  // Dirties one byte in each sector the erase must clear. Programming 0 makes the later 0xFF a
  // real erase.
  for (uint32_t a :
       {0x01008000u, 0x0100C000u, 0x01010000u, 0x01040000u, 0x01080000u, 0x010C0000u}) {
    Flash().Program(a, Bytes{0}.data(), 1);
  }
  ASSERT_EQ(pxr7::EraseAllFlashSectors(loader_), status::kOk);
  for (uint32_t a :
       {0x01008000u, 0x0100C000u, 0x01010000u, 0x01040000u, 0x01080000u, 0x010C0000u}) {
    EXPECT_EQ(Flash().At(a), 0xFF) << std::hex << a;
  }
  // The 64 bytes at 0x01000000 must come through the erase unchanged.
  EXPECT_EQ(FlashBytes(0x01000000, 64), boot);
}

using Pxr7SetupTest = Pxr7Fixture;

TEST_F(Pxr7SetupTest, TheSetupBlockByteForByte) {
  const std::string name(100, 'n');
  ASSERT_EQ(pxr7::WriteSetupBlock(loader_, {.pxrIp = "10.0.0.5",
                                            .subnetMask = "255.255.0.0",
                                            .gateway = "10.0.0.1",
                                            .configFile = name}),
            status::kOk);
  // The block starts with six MAC bytes, then 0xFF padding, the three addresses and four more
  // 0xFF.
  Bytes expected{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,   0,    0,    5,
                 255,  255,  0,    0,    10,   0,    0,    1,    0xFF, 0xFF, 0xFF, 0xFF};
  // The 100-character name is cut to 79 characters plus a terminating 0. 24 + 79 + 1 = 104, so the
  // resize adds nothing.
  expected.insert(expected.end(), 79, 'n');
  expected.push_back(0);
  expected.resize(104, 0);
  EXPECT_EQ(FlashBytes(0x01008000, 104), expected);
  // Only 104 bytes are programmed; the next byte stays erased.
  EXPECT_EQ(Flash().At(0x01008000 + 104), 0xFF);
}

TEST(Pxr7Setup, ATenCharacterSerialNumberGivesTheSameMac) {
  sim::ProbeConfig config;
  // A 17-byte identity carries a ten-character serial, and the MAC comes out as with the 15-byte
  // identity.
  config.identityLength = 17;
  config.serialNumber = "1234567890";
  test::VirtualClock clock;
  test::Pxr7LinePort port(clock, config);
  pxr7::Link link(port, clock);
  ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  pxr7::Loader loader(link, clock);
  ASSERT_EQ(pxr7::WriteSetupBlock(loader,
                                  {.pxrIp = "10.0.0.5", .hostIp = "1.2.3.4", .configFile = "cfg"}),
            status::kOk);
  Bytes mac(6);
  port.probe.Flash().Read(0x01008000, mac.data(), 6);
  EXPECT_EQ(mac, (Bytes{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56}));
}

TEST_F(Pxr7SetupTest, AReadBackThatDiffersFails) {
  // Byte 6 is the first 0xFF after the MAC, so a worn bit there makes the read-back differ from
  // the programmed block.
  Flash().Wear(0x01008000 + 6, 0x80);
  EXPECT_EQ(pxr7::WriteSetupBlock(loader_, {.pxrIp = "10.0.0.5"}), status::kIllegalData);
}

TEST(Pxr7Setup, WithoutASerialNumberNothingIsErased) {
  sim::ProbeConfig config;
  // No serial number means no MAC, so the call fails before erasing anything.
  config.identityLength = 16;  // an identity of unexpected length carries no serial number
  test::VirtualClock clock;
  test::Pxr7LinePort port(clock, config);
  pxr7::Link link(port, clock);
  ASSERT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  pxr7::Loader loader(link, clock);
  port.probe.Flash().Program(0x01008000, Bytes{0x42}.data(), 1);
  EXPECT_EQ(pxr7::WriteSetupBlock(loader, {.pxrIp = "10.0.0.5"}), status::kUnexpectedReply7);
  // The byte programmed earlier is still there, which shows that the setup sector was not erased.
  EXPECT_EQ(port.probe.Flash().At(0x01008000), 0x42);
}

}  // namespace
}  // namespace pxr
