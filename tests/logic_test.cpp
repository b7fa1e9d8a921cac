// The PXR7 logic device: the JEDEC reader, the UES label, the procedures against scripted lines
// and against the in-process simulated PXR7.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>

#include "firmware/firmware_files.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/pxr7_loader.h"
#include "logic/jedec.h"
#include "logic/logic_program.h"
#include "logic/update_files.h"
#include "sim/firmware_writer.h"
#include "tests/support/recording_status.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// A JEDEC text: a header, the fuse list line, then the rows cut into lines of perLine fuses.
std::string Jedec(const std::vector<std::string>& rows, size_t perLine,
                  const std::string& listLine = "*L00000", const std::string& eol = "\n") {
  // "*QF32160" states 32160 fuses, which is 134 rows of 240. The list line follows, then the rows
  // joined and cut into lines of perLine characters, and a lone "*" closes the text.
  std::string text = "JEDEC header" + eol + "*QF32160" + eol + listLine + eol;
  std::string all;
  for (const auto& r : rows) all += r;
  for (size_t at = 0; at < all.size(); at += perLine) text += all.substr(at, perLine) + eol;
  return text + "*" + eol;
}

// Each test gets the sample rows for version 7, a scratch directory to write files into, and
// recorders for status texts and notices.
class JedecTest : public ::testing::Test {
 protected:
  const std::vector<std::string> rows_ = sim::SampleFuseRows(7);
  test::TempDir dir_;
  test::RecordingStatus status_;
  test::RecordingNotice notice_;
};

// Lines of 60, 120 and 240 fuses read, but 80 does not, and text after the rows is ignored. Faults
// in the fuse lines are expected without the "Logic: " prefix, while faults at the file's start
// carry it.
TEST_F(JedecTest, FilesTable) {
  std::string blankInside = Jedec(rows_, 60);
  // Offset 8 skips "*L00000\n", and 4 more lands on the fifth fuse of the first 60-fuse line,
  // which becomes a blank.
  blankInside.replace(blankInside.find("*L00000\n") + 8 + 4, 1, " ");
  std::string starInside = Jedec(rows_, 60);
  // 61 more skips the first fuse line and its newline, and 10 more puts a star at the eleventh
  // fuse of the second line.
  starInside.replace(starInside.find("*L00000\n") + 8 + 61 + 10, 1, "*");
  const std::string full = Jedec(rows_, 60);
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // empty: read
  } cases[] = {
      {"60 fuses a line", Jedec(rows_, 60), ""},
      {"60 fuses a line, CR LF", Jedec(rows_, 60, "*L00000", "\r\n"), ""},
      {"120 fuses a line", Jedec(rows_, 120), ""},
      {"240 fuses a line", Jedec(rows_, 240), ""},
      {"80 fuses a line", Jedec(rows_, 80), "Illegal JEDEC file format!"},
      {"L00000 without the star", Jedec(rows_, 60, "L00000"), "Logic: Illegal JEDEC file format!"},
      {"a blank after the address", Jedec(rows_, 60, "*L00000 "),
       "Logic: Illegal JEDEC file format!"},
      {"fuses on the address line", Jedec(rows_, 60, "*L00000 0101"),
       "Logic: Illegal JEDEC file format!"},
      {"a blank inside a fuse line", blankInside, "Illegal JEDEC file format!"},
      {"a star inside a fuse line", starInside, "Illegal JEDEC file format!"},
      {"the file ends inside the rows", full.substr(0, full.size() / 2),
       "Illegal JEDEC file format!"},
      {"text after the rows", full + "anything\n0101\n", ""},
      {"text after the fields", Jedec(rows_, 60) + "\x03" + "0000\n*C0000\n", ""},
      {"an empty file", "", "Logic: Illegal JEDEC file format!"},
      {"binary junk", std::string("\x00\xff\x01*L0", 6), "Logic: Illegal JEDEC file format!"},
  };
  // Notices are reset for each case, while the status recorder keeps collecting; only its last
  // text is checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notice_ = test::RecordingNotice();
    FuseMap map;
    const bool ok = ReadJedecFuseMap(dir_.Write("COPJED70.105", c.text), map, status_, notice_);
    // An empty expected message means the file must read.
    EXPECT_EQ(ok, c.message[0] == '\0');
    // The map holds 134 rows whether the read succeeds or fails.
    EXPECT_EQ(map.size(), 134u);
    if (ok) {
      EXPECT_EQ(map, rows_);
      EXPECT_TRUE(notice_.messages.empty());
    } else {
      EXPECT_EQ(notice_.messages, std::vector<std::string>{c.message});
    }
    // The notice recorder's depth is back at 0, and it was 0 when each message was shown.
    EXPECT_EQ(notice_.depth, 0);
    for (int d : notice_.depthAtMessage) EXPECT_EQ(d, 0);
    EXPECT_EQ(status_.Last(), "Logic: Reading JEDEC File ...");
  }
}

TEST_F(JedecTest, AStatedFuseCountOrChecksumMustMatch) {
  // Fuse 0 and fuse 9 blown: the bytes 01 02 and zeros, checksum 0003.
  std::vector<std::string> rows(134, std::string(240, '0'));
  rows[0][0] = rows[0][9] = '1';
  const std::string body = Jedec(rows, 60);
  // Inserts extra fields just before the closing star, after the fuse lines.
  const auto with = [&](const std::string& fields) {
    std::string text = body;
    text.insert(text.rfind('*'), fields);
    return text;
  };
  std::string badCount = body;
  // 32161 no longer matches the 134 × 240 fuses present.
  badCount.replace(badCount.find("*QF32160"), 8, "*QF32161");
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"neither stated", body, true},
      {"the right checksum", with("*C0003\n"), true},
      {"the right checksum, lower case", with("*c0003*C0003\n"), true},
      {"a checksum one off", with("*C0004\n"), false},
      {"a checksum of five digits", with("*C00003\n"), false},
      {"a checksum that is no number", with("*Cxyz\n"), false},
      {"an empty checksum", with("*C\n"), false},
      {"a wrong fuse count", badCount, false},
      {"the pxrsim sample", sim::SampleJedecText(7), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notice_ = test::RecordingNotice();
    FuseMap map;
    // Only a checksum field that matches the sum passes. "0004", a five-digit field, a non-number
    // and an empty field are all refused with the format message.
    EXPECT_EQ(ReadJedecFuseMap(dir_.Write("COPJED70.105", c.text), map, status_, notice_), c.ok);
    if (!c.ok) {
      EXPECT_EQ(notice_.messages, std::vector<std::string>{"Illegal JEDEC file format!"});
    }
  }
}

TEST_F(JedecTest, FilesThatCannotBeOpened) {
  // An empty name, a missing file and a directory all fail to open.
  for (const std::string& name : {std::string(), dir_.File("none.105"), dir_.Path()}) {
    SCOPED_TRACE(name);
    notice_ = test::RecordingNotice();
    // Starting from three "x" rows shows that a failed open still leaves 134 empty rows.
    FuseMap map(3, "x");
    EXPECT_FALSE(ReadJedecFuseMap(name, map, status_, notice_));
    EXPECT_EQ(map, FuseMap(134));
    EXPECT_EQ(notice_.messages, std::vector<std::string>{"Logic: Cannot open JEDEC file!"});
    EXPECT_EQ(notice_.begins, 0);  // the wait cursor is untouched
  }
}

// The label is "B6001E7" plus the version in three digits; the last case expects 300 to give 000.
TEST(UesTest, LabelsAndBits) {
  struct Case {
    uint16_t version;
    const char* label;
  } cases[] = {{0, "B6001E7000"}, {12, "B6001E7012"}, {255, "B6001E7255"}, {300, "B6001E7000"}};
  for (const auto& c : cases) EXPECT_EQ(pxr7::UesLabel(c.version), c.label) << c.version;
  // UesBits gives each label character as eight bits, highest first, over 15 positions: 'B' 0x42
  // is 01000010 and '6' 0x36 is 00110110. A ten-character label leaves the last 40 bits zero.
  const std::string bits = pxr7::UesBits("B6001E7012");
  ASSERT_EQ(bits.size(), 120u);
  EXPECT_EQ(bits.substr(0, 16), "0100001000110110");
  EXPECT_EQ(bits.substr(80), std::string(40, '0'));
  // A label longer than 15 characters counts with its first 15 only.
  EXPECT_EQ(pxr7::UesBits("ABCDEFGHIJKLMNOPQ"), pxr7::UesBits("ABCDEFGHIJKLMNO"));
}

TEST(UesTest, JedecBaseNameByTheSerialNumber) {
  // Only a 'C' as the tenth character selects COPJED71. A 'C' at the eighth place, or no tenth
  // character, gives COPJED70.
  EXPECT_STREQ(pxr7::JedecBaseName("123456789C"), "COPJED71");
  EXPECT_STREQ(pxr7::JedecBaseName("123456789D"), "COPJED70");
  EXPECT_STREQ(pxr7::JedecBaseName("1234567C"), "COPJED70");
  EXPECT_STREQ(pxr7::JedecBaseName("12345678"), "COPJED70");
}

// The procedures over a scripted line, for exact control of every reply.
class LogicScriptTest : public ::testing::Test {
 protected:
  // Frames carry a two-byte big-endian length before the payload. The open is answered with length
  // 1 holding 0x00, and its frame is dropped so that Codes() starts with each test's own requests.
  LogicScriptTest() {
    port_.answers.push_back({{0x00, 0x01, 0x00}});
    EXPECT_EQ(link_.LinkOpen("COM1", 9600), status::kOk);
    port_.frames.clear();
  }
  // Queues count copies of one reply; each request takes one queued reply.
  void AnswerAll(int count, const Bytes& reply) {
    for (int i = 0; i < count; ++i) port_.answers.push_back({reply});
  }
  // Byte 2 of each sent frame, the request code just after the two-byte length.
  std::vector<uint8_t> Codes() const {
    std::vector<uint8_t> codes;
    for (const auto& f : port_.frames) codes.push_back(f[2]);
    return codes;
  }

  test::VirtualClock clock_;
  test::ScriptedLinePort port_{clock_};
  pxr7::Link link_{port_, clock_};
  pxr7::Loader loader_{link_, clock_};
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_{status_, progress_};
  test::RecordingNotice notice_;
  pxr7::LogicProgrammer logic_{loader_, report_, notice_};
  const FuseMap map_ = sim::SampleFuseRows(3);
};

TEST_F(LogicScriptTest, ProgrammingShowsEveryRowFrom0To99Percent) {
  // One reply more than the 134 row writes need.
  AnswerAll(135, {0x00, 0x02, 0x6C, 0x00});
  ASSERT_TRUE(logic_.ProgramLogic(map_));
  ASSERT_EQ(port_.frames.size(), 134u);
  // Each row-write frame is two length bytes, code 0x6C, the row number and the row's 240 fuse
  // characters: 2 + 1 + 1 + 240.
  EXPECT_EQ(port_.frames[5].size(), 2u + 242u);
  EXPECT_EQ(std::string(port_.frames[5].begin() + 4, port_.frames[5].end()), map_[5]);
  EXPECT_EQ(port_.frames.back()[3], 133);  // the last row
  std::vector<std::string> progress;
  for (const auto& t : status_.texts) {
    if (t.find("%") != std::string::npos) progress.push_back(t);
  }
  ASSERT_EQ(progress.size(), 134u);  // one a row, also when the percentage repeats
  EXPECT_EQ(progress.front(), "Logic: Programming ... ( 0% )");
  EXPECT_EQ(progress.back(), "Logic: Programming ... ( 99% )");
  EXPECT_EQ(notice_.depth, 0);
}

TEST_F(LogicScriptTest, AFailedRowWriteShowsItsProgressThenTheMessage) {
  // After three acknowledged rows, row 3's progress, shown as 2%, is the last text before its
  // write goes unanswered.
  AnswerAll(3, {0x00, 0x02, 0x6C, 0x00});  // rows 0..2, then no answer for row 3
  EXPECT_FALSE(logic_.ProgramLogic(map_));
  EXPECT_EQ(status_.Last(), "Logic: Programming ... ( 2% )");
  EXPECT_EQ(notice_.messages, std::vector<std::string>{pxr7::kCommunicationFailed});
  EXPECT_EQ(notice_.depthAtMessage, std::vector<int>{0});
}

TEST_F(LogicScriptTest, TheModeIsSwitchedOffAlsoWhenTheFileCannotBeOpened) {
  test::TempDir dir;
  AnswerAll(1, {0x00, 0x02, 0x69, 0x00});
  // Logic version 0: no file name at all.
  EXPECT_FALSE(logic_.UpdateLogic(0, "12345678", FirmwareFiles(dir.Path())));
  // Only the switch-off goes out: no mode-on, identity or erase request comes before it.
  EXPECT_EQ(Codes(), std::vector<uint8_t>{0x69});
  EXPECT_EQ(port_.frames[0][3], 0x00);  // off, although never switched on
  EXPECT_EQ(notice_.messages, std::vector<std::string>{"Logic: Cannot open JEDEC file!"});
}

TEST_F(LogicScriptTest, AWrongDeviceStopsTheChainBeforeTheErase) {
  test::TempDir dir;
  std::string error;
  sim::WriteSampleJedec(dir.Path(), "COPJED70", 105, error);
  // Mode on, then an identity reply naming device 0x14, then mode off. The full update below
  // accepts 0x13, and with 0x14 no erase (0x70) is requested.
  port_.answers = {
      {{0x00, 0x02, 0x69, 0x00}}, {{0x00, 0x02, 0x6A, 0x14}}, {{0x00, 0x02, 0x69, 0x00}}};
  EXPECT_FALSE(logic_.UpdateLogic(105, "12345678", FirmwareFiles(dir.Path())));
  EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x69, 0x6A, 0x69}));
  EXPECT_EQ(notice_.messages, std::vector<std::string>{"Logic: Unknown ispLSI device type!"});
}

TEST_F(LogicScriptTest, ReadRepliesOfTheWrongLengthAreCommunicationFailures) {
  // A correct row-read reply has a length field of 1 + 240 + 240 = 481. One less and one more both
  // fail as communication errors.
  for (size_t length : {480u, 482u}) {
    SCOPED_TRACE(length);
    notice_ = test::RecordingNotice();
    Bytes reply{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF), 0x6B};
    // The length field counts the code byte, so the frame is the field's two bytes plus length
    // bytes.
    reply.resize(length + 2, '1');
    port_.answers = {{reply}};
    EXPECT_FALSE(logic_.VerifyLogic(map_));
    EXPECT_EQ(notice_.messages, std::vector<std::string>{pxr7::kCommunicationFailed});
  }
}

// A row-read reply: the echo, then the programmed-check and erased-check texts.
Bytes RowReply(const std::string& programmed, const std::string& erased) {
  // The length counts the echo code and both texts and is written big-endian into the two leading
  // bytes.
  const size_t length = 1 + programmed.size() + erased.size();
  Bytes reply{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF), 0x6B};
  reply.insert(reply.end(), programmed.begin(), programmed.end());
  reply.insert(reply.end(), erased.begin(), erased.end());
  return reply;
}

Bytes UesReply(const std::string& bits) {
  // The length fits in one byte with the high byte 0: 120 bits give 121.
  Bytes reply{0x00, static_cast<uint8_t>(1 + bits.size()), 0x6D};
  reply.insert(reply.end(), bits.begin(), bits.end());
  return reply;
}

TEST_F(LogicScriptTest, TheUpdateRequestsInOrderWithTheUesLast) {
  test::TempDir dir;
  std::string error;
  sim::WriteSampleJedec(dir.Path(), "COPJED71", 105, error);
  const FuseMap rows = sim::SampleFuseRows(105);
  const std::string ues = pxr7::UesBits("B6001E7105");
  // Replies in request order: mode on, identity 0x13, erase, 134 row writes, 134 row reads that
  // echo each row as both check texts, the UES write, a UES read with the expected bits, and mode
  // off.
  AnswerAll(1, {0x00, 0x02, 0x69, 0x00});
  AnswerAll(1, {0x00, 0x02, 0x6A, 0x13});
  AnswerAll(1, {0x00, 0x02, 0x70, 0x00});
  AnswerAll(134, {0x00, 0x02, 0x6C, 0x00});
  for (const std::string& row : rows) AnswerAll(1, RowReply(row, row));
  AnswerAll(1, {0x00, 0x02, 0x6E, 0x00});
  AnswerAll(1, UesReply(ues));
  AnswerAll(1, {0x00, 0x02, 0x69, 0x00});
  // The tenth character "C" picks COPJED71 inside the update itself.
  ASSERT_TRUE(logic_.UpdateLogic(105, "123456789C", FirmwareFiles(dir.Path()))) << notice_.Last();
  // 274 frames, so the UES write, the UES read and the mode-off request land at indexes 271, 272
  // and 273.
  ASSERT_EQ(port_.frames.size(), 1u + 1 + 1 + 134 + 134 + 2 + 1);
  const auto payload = [&](size_t i) {
    return Bytes(port_.frames[i].begin() + 2, port_.frames[i].end());
  };
  EXPECT_EQ(payload(0), (Bytes{0x69, 0x01}));
  EXPECT_EQ(payload(1), (Bytes{0x6A}));
  EXPECT_EQ(payload(2), (Bytes{0x70}));
  for (size_t r = 0; r < 134; ++r) {
    const Bytes write = payload(3 + r);
    ASSERT_EQ(write.size(), 242u);
    EXPECT_EQ(write[0], 0x6C);
    // Each row write names its row, and each row read sends only the code 0x6B and the row number.
    EXPECT_EQ(write[1], r);
    EXPECT_EQ(payload(3 + 134 + r), (Bytes{0x6B, static_cast<uint8_t>(r)}));
  }
  Bytes uesWrite{0x6E};
  uesWrite.insert(uesWrite.end(), ues.begin(), ues.end());
  EXPECT_EQ(payload(271), uesWrite);
  EXPECT_EQ(payload(272), (Bytes{0x6D}));
  EXPECT_EQ(payload(273), (Bytes{0x69, 0x00}));
}

TEST_F(LogicScriptTest, AFailedRowVerificationStopsThereAndWritesNoUes) {
  test::TempDir dir;
  std::string error;
  sim::WriteSampleJedec(dir.Path(), "COPJED70", 105, error);
  FuseMap rows = sim::SampleFuseRows(105);
  AnswerAll(1, {0x00, 0x02, 0x69, 0x00});
  AnswerAll(1, {0x00, 0x02, 0x6A, 0x13});
  AnswerAll(1, {0x00, 0x02, 0x70, 0x00});
  AnswerAll(134, {0x00, 0x02, 0x6C, 0x00});
  for (int r = 0; r < 50; ++r) AnswerAll(1, RowReply(rows[r], rows[r]));
  std::string bad = rows[50];
  // One fuse of row 50's programmed text is flipped, so the 51st row read fails.
  bad[7] = bad[7] == '0' ? '1' : '0';
  AnswerAll(1, RowReply(bad, rows[50]));
  AnswerAll(1, {0x00, 0x02, 0x69, 0x00});
  EXPECT_FALSE(logic_.UpdateLogic(105, "12345678", FirmwareFiles(dir.Path())));
  const auto codes = Codes();
  // Row reads stop at the failing row, no UES write 0x6E follows, and the mode is still switched
  // off last.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x6B), 51);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x6E), 0);
  EXPECT_EQ(codes.back(), 0x69);
  EXPECT_EQ(notice_.messages,
            std::vector<std::string>{"Logic: Fuse map programmed verification failed!"});
}

TEST_F(LogicScriptTest, AUesReplyOfTheWrongLengthIsACommunicationFailure) {
  AnswerAll(1, {0x00, 0x02, 0x6E, 0x00});
  Bytes reply = UesReply(pxr7::UesBits("B6001E7105"));
  reply.pop_back();
  // Worked: the UES reply is 123 bytes. Without its last byte it is 122, and the length field is
  // set to 120, so the frame stays self-consistent while holding only 119 bits.
  reply[1] = static_cast<uint8_t>(reply.size() - 2);
  AnswerAll(1, reply);
  EXPECT_FALSE(logic_.StoreUes("B6001E7105"));
  EXPECT_EQ(notice_.messages, std::vector<std::string>{pxr7::kCommunicationFailed});
}

TEST_F(LogicScriptTest, UpdateFilesAreCheckedWithoutTouchingTheProbe) {
  test::TempDir dir;
  std::string error;
  sim::WriteSampleJedec(dir.Path(), "COPJED70", 105, error);
  // A firmware file with its end record and one without, plus a JEDEC file for version 106 whose
  // fuse count no longer matches the 32160 fuses present.
  const std::string good = dir.Write("PX7COPGD.107", "S3090104010001020304E6\nS70500000000FA\n");
  const std::string cut = dir.Write("PX7COPGD.108", "S3090104010001020304E6\n");
  std::string badJedec = sim::SampleJedecText(106);
  badJedec.replace(badJedec.find("*QF32160"), 8, "*QF32000");
  dir.Write("COPJED70.106", badJedec);
  struct Case {
    const char* name;
    pxr7::UpdateFiles update;
    pxr7::UpdateFilesResult result;
    const char* message;
  } cases[] = {
      {"both good", {true, good, true, 105, "12345678"}, pxr7::UpdateFilesResult::kOk, ""},
      {"no firmware file",
       {true, "", true, 105, "12345678"},
       pxr7::UpdateFilesResult::kBadFirmware,
       ""},
      {"a firmware file without its end record",
       {true, cut, true, 105, "12345678"},
       pxr7::UpdateFilesResult::kBadFirmware,
       ""},
      {"a JEDEC file whose fuse count differs",
       {true, good, true, 106, "12345678"},
       pxr7::UpdateFilesResult::kBadLogic,
       "Illegal JEDEC file format!"},
      {"no COPJED71 file for this probe",
       {false, "", true, 105, "123456789C"},
       pxr7::UpdateFilesResult::kBadLogic,
       "Logic: Cannot open JEDEC file!"},
      {"a bad firmware file not needed",
       {false, cut, true, 105, "12345678"},
       pxr7::UpdateFilesResult::kOk,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notice_ = test::RecordingNotice();
    // With the first flag false, a missing or cut firmware file does not fail the check. The JEDEC
    // name still follows the serial, so the "C" serial looks for a COPJED71 file that is not
    // there.
    EXPECT_EQ(pxr7::CheckUpdateFiles(c.update, FirmwareFiles(dir.Path()), report_, notice_),
              c.result);
    if (c.message[0] != '\0') {
      EXPECT_EQ(notice_.messages, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(notice_.messages.empty());
    }
  }
  // None of the checks sent a frame to the probe.
  EXPECT_TRUE(port_.frames.empty());
}

// The procedures against the simulated PXR7's logic device.
class LogicSimTest : public ::testing::Test {
 protected:
  void Start(sim::ProbeConfig config = {}) {
    // Every simulated probe in these tests reports a 15-byte identity.
    config.identityLength = 15;
    // A fresh probe: the old stack goes from the top down.
    logic_.reset();
    loader_.reset();
    link_.reset();
    // The stack is built from the bottom up, each layer constructed on the one beneath it.
    port_ = std::make_unique<test::Pxr7LinePort>(clock_, config);
    link_ = std::make_unique<pxr7::Link>(*port_, clock_);
    ASSERT_EQ(link_->LinkOpen("COM1", 9600), status::kOk);
    loader_ = std::make_unique<pxr7::Loader>(*link_, clock_);
    logic_ = std::make_unique<pxr7::LogicProgrammer>(*loader_, report_, notice_);
    std::string error;
    // Puts the sample COPJED70.105 into dir_ for Update().
    sim::WriteSampleJedec(dir_.Path(), "COPJED70", 105, error);
  }
  const sim::LogicDevice& Device() { return port_->probe.Logic(); }
  // Version 105 and serial "12345678" select COPJED70.105.
  bool Update() { return logic_->UpdateLogic(105, "12345678", FirmwareFiles(dir_.Path())); }

  test::VirtualClock clock_;
  test::TempDir dir_;
  std::unique_ptr<test::Pxr7LinePort> port_;
  std::unique_ptr<pxr7::Link> link_;
  std::unique_ptr<pxr7::Loader> loader_;
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_{status_, progress_};
  test::RecordingNotice notice_;
  std::unique_ptr<pxr7::LogicProgrammer> logic_;
};

TEST_F(LogicSimTest, AFullUpdate) {
  Start();
  ASSERT_TRUE(Update()) << notice_.Last();
  // One erase, a write and a read for each of the 134 rows, the UES of label B6001E7105, and the
  // mode off at the end.
  EXPECT_EQ(Device().Erases(), 1);
  EXPECT_EQ(Device().RowWrites(), 134);
  EXPECT_EQ(Device().RowReads(), 134);
  EXPECT_EQ(Device().Row(133), sim::SampleFuseRows(105)[133]);
  EXPECT_EQ(Device().Ues(), pxr7::UesBits("B6001E7105"));
  EXPECT_FALSE(Device().ModeOn());
  EXPECT_EQ(port_->probe.LogicWord(), 7105);
  ProbeIdentity id;
  // Once the UES is in place, the identity read shows logic version 105.
  ASSERT_EQ(loader_->LoaderReadIdentity(id), status::kOk);
  EXPECT_EQ(id.logicVersion, 105);
  EXPECT_TRUE(notice_.messages.empty());
  EXPECT_EQ(notice_.depth, 0);
  EXPECT_FALSE(notice_.unbalanced);
}

TEST_F(LogicSimTest, EraseSwitchesTheModeOffAgain) {
  Start();
  ASSERT_TRUE(logic_->EraseLogicDevice());
  EXPECT_EQ(Device().Erases(), 1);
  EXPECT_FALSE(Device().ModeOn());
  EXPECT_EQ(status_.Last(), "Logic: Erasing ...");
}

TEST_F(LogicSimTest, FaultsTable) {
  struct Case {
    const char* name;
    std::function<void(sim::ProbeConfig&)> set;
    const char* message;
    int erases;
  } cases[] = {
      {"another device", [](sim::ProbeConfig& c) { c.logicId = 20; },
       "Logic: Unknown ispLSI device type!", 0},
      {"a programmed check reads wrong", [](sim::ProbeConfig& c) { c.logicBadProgrammedRow = 40; },
       "Logic: Fuse map programmed verification failed!", 1},
      {"both checks read wrong: programmed wins",
       [](sim::ProbeConfig& c) { c.logicBadProgrammedRow = c.logicBadErasedRow = 7; },
       "Logic: Fuse map programmed verification failed!", 1},
      {"an erased check reads wrong", [](sim::ProbeConfig& c) { c.logicBadErasedRow = 133; },
       "Logic: Fuse map erased verification failed!", 1},
      {"the UES reads wrong", [](sim::ProbeConfig& c) { c.logicBadUes = true; },
       "Logic: UES verify failed!", 1},
      {"a row reply of 482 bytes", [](sim::ProbeConfig& c) { c.logicRowReplyLength = 482; },
       pxr7::kCommunicationFailed, 1},
      {"a lost reply", [](sim::ProbeConfig& c) { c.silentAfter = 60; }, pxr7::kCommunicationFailed,
       1},
  };
  // Each case builds a fresh probe with one fault. Only a wrong device stops before the erase, and
  // when both checks of one row read wrong, the programmed message is reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ProbeConfig config;
    c.set(config);
    notice_ = test::RecordingNotice();
    Start(config);
    EXPECT_FALSE(Update());
    // The message of the failure comes first; a lost link also fails the switch-off.
    ASSERT_FALSE(notice_.messages.empty());
    EXPECT_EQ(notice_.messages.front(), c.message);
    for (int d : notice_.depthAtMessage) EXPECT_EQ(d, 0);
    EXPECT_EQ(Device().Erases(), c.erases);
    // The mode can only be seen as off while the probe still answers, so the cases with
    // silentAfter set skip this check.
    if (config.silentAfter < 0) {
      EXPECT_FALSE(Device().ModeOn());
    }
  }
}

TEST_F(LogicSimTest, AFailedOrCutVerificationLeavesNoVersionAndTheNextUpdateRepairs) {
  struct Case {
    const char* name;
    std::function<void(sim::ProbeConfig&)> set;
  } cases[] = {
      {"a row that reads back wrong", [](sim::ProbeConfig& c) { c.logicBadProgrammedRow = 50; }},
      // Mode, id, erase and 134 row writes are 137 requests: silence falls in the row reads.
      {"the probe gone during verification", [](sim::ProbeConfig& c) { c.silentAfter = 200; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ProbeConfig config;
    config.logicVersion = 104;
    // 137 requests come before the 134 row reads, which end with request 271, so silence after 200
    // requests falls inside them.
    c.set(config);
    Start(config);
    EXPECT_FALSE(Update());
    // Fewer than 134 reads: verification stopped early in both cases.
    EXPECT_LT(Device().RowReads(), 134);
    // No UES was written: the device reports no version, so an update is due again.
    EXPECT_EQ(port_->probe.LogicWord(), 7000);
    // The fault goes away (the probe is back); the next update repairs the device.
    port_->probe.EditConfig() = sim::ProbeConfig{};
    // The replacement config is a fresh one, so the 15-byte identity set by Start must be set
    // again.
    port_->probe.EditConfig().identityLength = 15;
    notice_ = test::RecordingNotice();
    ASSERT_TRUE(Update()) << notice_.Last();
    // Row 50, the bad row of the first case, now holds the sample fuses.
    EXPECT_EQ(Device().Row(50), sim::SampleFuseRows(105)[50]);
    ProbeIdentity id;
    ASSERT_EQ(loader_->LoaderReadIdentity(id), status::kOk);
    EXPECT_EQ(id.logicVersion, 105);
  }
}

TEST_F(LogicSimTest, ABadFileNeverSwitchesTheModeOn) {
  Start();
  // Overwrites the sample written by Start, so the file fails to read; no erase follows and the
  // mode stays off.
  dir_.Write("COPJED70.105", "no fuse list here\n");
  EXPECT_FALSE(Update());
  EXPECT_EQ(notice_.messages, std::vector<std::string>{"Logic: Illegal JEDEC file format!"});
  EXPECT_EQ(Device().Erases(), 0);
  EXPECT_FALSE(Device().ModeOn());
}

}  // namespace
}  // namespace pxr
