// Backup, restore and verify of a probe's flash, and the stored network configuration read
// back, for both models against the in-process simulated probes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "firmware/firmware_files.h"
#include "firmware/flash_backup.h"
#include "firmware/flash_check.h"
#include "firmware/pxr7_update.h"
#include "firmware/srecord.h"
#include "firmware/update.h"
#include "link/link.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "loader/loader.h"
#include "loader/pxr7_loader.h"
#include "procedure/text_file.h"
#include "setupdata/pxr7_setup_block.h"
#include "setupdata/setup_block.h"
#include "setupdata/stored_network.h"
#include "sim/firmware_writer.h"
#include "tests/support/recording_status.h"
#include "tests/support/scripted_port.h"
#include "tests/support/sim_socket.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a whole file as raw bytes. An unreadable file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A PXR9 on the in-process simulator over UDP.
struct Pxr9Bench {
  // The socket owns the simulated probe and is built with the clock, which is declared first and
  // so already exists. The link is opened here so that every test starts connected. The check is
  // an EXPECT, so a failure does not stop the test.
  explicit Pxr9Bench(sim::ProbeConfig config = {}) : socket(clock, config) {
    EXPECT_EQ(link.LinkOpen("NETWORK 127.0.0.1"), status::kOk);
  }
  static const FlashLayout& Layout() { return Pxr9FlashLayout(); }
  // Image()[a - kBase] is flash address a. For the PXR9, addresses index the image directly.
  static constexpr uint32_t kBase = 0;
  const Bytes& Image() { return socket.probe.Flash().Bytes(); }
  void Poke(uint32_t address, uint8_t value) { socket.probe.Flash().Poke(address, value); }
  void Wear(uint32_t address, uint8_t mask) { socket.probe.WearFlash(address, mask); }
  // EraseAndCheckFlash fills crc, but this bench discards it.
  int32_t Erase(Reporter& report) {
    uint16_t crc = 0;
    return pxr9::EraseAndCheckFlash(loader, report, crc);
  }
  // Writes a sample PX9PQ3GD firmware file into dir and flashes it. The writer's error text is not
  // checked, so a failed write only shows up as the update's status.
  int32_t Update(Reporter& report, const std::string& dir) {
    std::string error;
    const std::string path = sim::WriteSampleFirmware(dir, "PX9PQ3GD", {}, error);
    return pxr9::UpdateFirmware(loader, report, path);
  }
  // Writes the same default sample file and returns its path, for tests that verify or refuse the
  // file rather than flash it.
  std::string FirmwareFile(const std::string& dir) {
    std::string error;
    return sim::WriteSampleFirmware(dir, "PX9PQ3GD", {}, error);
  }
  // Network settings shared by both benches, so the read-back test can expect the same values for
  // either model.
  int32_t Transmit() {
    return pxr9::TransmitSetup(loader,
                               {.pxrIp = "10.0.0.5",
                                .subnetMask = "255.255.0.0",
                                .gateway = "10.0.0.1",
                                .configFile = "board.cfg"},
                               nullptr);
  }

  test::VirtualClock clock;
  test::SimSocket socket;
  test::ByteQueuePort port{clock};
  pxr9::Link link{port, socket, clock};
  pxr9::Loader loader{link, clock, 0x27};
  LoaderFlashAccess flash{loader};
};

// A PXR7 on the in-process simulator over a serial line.
struct Pxr7Bench {
  // Whatever config is passed in, Config forces identityLength to 15 before the port, and with it
  // the simulated probe, is built.
  explicit Pxr7Bench(sim::ProbeConfig config = {}) : port(clock, Config(config)) {
    EXPECT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  }
  static sim::ProbeConfig Config(sim::ProbeConfig c) {
    c.identityLength = 15;
    return c;
  }
  static const FlashLayout& Layout() { return Pxr7FlashLayout(); }
  // PXR7 flash begins at 0x01000000, so Image()[a - 0x01000000] is address a.
  static constexpr uint32_t kBase = 0x01000000;
  const Bytes& Image() { return port.probe.Flash().Bytes(); }
  void Poke(uint32_t address, uint8_t value) { port.probe.Flash().Poke(address, value); }
  void Wear(uint32_t address, uint8_t mask) { port.probe.WearFlash(address, mask); }
  int32_t Erase(Reporter&) { return pxr7::EraseAllFlashSectors(loader); }
  // The sample file is placed at flash address 0x01040000 with version 107 and family 0x13. Update
  // flashes the same file that FirmwareFile returns.
  std::string FirmwareFile(const std::string& dir) {
    sim::SampleFirmware spec;
    spec.flashAddress = 0x01040000;
    spec.version = 107;
    spec.family = 0x13;
    std::string error;
    return sim::WriteSampleFirmware(dir, "PX7COPGD", spec, error);
  }
  int32_t Update(Reporter& report, const std::string& dir) {
    return pxr7::FlashFirmwareFile(loader, report, FirmwareFile(dir));
  }
  int32_t Transmit() {
    return pxr7::WriteSetupBlock(loader, {.pxrIp = "10.0.0.5",
                                          .subnetMask = "255.255.0.0",
                                          .gateway = "10.0.0.1",
                                          .configFile = "board.cfg"});
  }

  test::VirtualClock clock;
  test::Pxr7LinePort port;
  pxr7::Link link{port, clock};
  pxr7::Loader loader{link, clock};
  LoaderFlashAccess flash{loader};
};

// Typed fixture that runs every test below on both benches. Each bench provides the same static
// layout, base address and operations, so the tests are written once.
template <class Bench>
class FlashBackupTest : public ::testing::Test {
 protected:
  // Firmware, the setup block and a few bytes in every region.
  void FillFlash() {
    // Firmware, then the setup block, then two pokes per region: 0x42 at start + 0x13 and 0x00 at
    // the last byte. Both differ from the erased value 0xFF, so a restore that missed the
    // beginning or the end of a region would change the image.
    ASSERT_EQ(bench_.Update(report_, dir_.Path()), status::kOk);
    ASSERT_EQ(bench_.Transmit(), status::kOk);
    for (const auto& r : Bench::Layout().regions) {
      bench_.Poke(r.start + 0x13, 0x42);
      bench_.Poke(r.end - 1, 0x00);
    }
  }
  // Every identity field is fixed so that the header text can be checked exactly. The file goes
  // into the test's temporary folder.
  std::string Backup(const std::string& name = "probe.s19") {
    BackupIdentity id;
    id.serialText = "12345678";
    id.loaderVersion = 106;
    id.firmwareVersion = 107;
    id.date = "2026-12-12";
    const std::string path = dir_.File(name);
    EXPECT_EQ(BackupFlash(bench_.flash, Bench::Layout(), report_, id, path), status::kOk);
    return path;
  }
  // A backup file with the layout's header and the given lines after it.
  std::string BackupWith(const std::string& model, const std::string& lines) {
    const std::string header = std::string(model) + " backup; serial 12345678; date 2026-12-12";
    std::string text = sim::ToSRecords({}, 0, 16, header);
    text = text.substr(0, text.find('\n') + 1) + lines + "S70500000000FA\n";
    return dir_.Write("crafted" + std::to_string(++crafted_) + ".s19", text);
  }

  Bench bench_;
  test::RecordingStatus status_;
  ProgressState progress_;
  Reporter report_{status_, progress_};
  test::TempDir dir_;
  int crafted_ = 0;
};

using Benches = ::testing::Types<Pxr9Bench, Pxr7Bench>;
TYPED_TEST_SUITE(FlashBackupTest, Benches);

TYPED_TEST(FlashBackupTest, BackupEraseRestoreGivesTheSameFlash) {
  this->FillFlash();
  const Bytes before = this->bench_.Image();
  const std::string path = this->Backup();
  // No ".part" file is left beside the finished backup.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_TRUE(this->status_.Saw("Reading Flash ... ( 100% )"));
  const std::string text = ReadText(path);
  const std::string model(TypeParam::Layout().model);
  uint32_t address = 0;
  uint8_t data[256];
  const std::string first = text.substr(0, text.find('\n') + 1);
  // The first line must parse as an S-record line, with ParseSRecordLine returning 0 for it.
  ASSERT_EQ(ParseSRecordLine(first, address, data), 0);
  // The last 15 characters are the fixed end record plus its newline.
  EXPECT_EQ(text.substr(text.size() - 15), "S70500000000FA\n");

  // The erase must change the image; otherwise equality after the restore would not prove the
  // restore wrote anything.
  ASSERT_EQ(this->bench_.Erase(this->report_), status::kOk);
  ASSERT_NE(this->bench_.Image(), before);
  std::string why;
  FlashMismatch mismatch;
  // The mismatch argument is optional. Passing it here shows that a passing restore reports no
  // mismatch.
  ASSERT_EQ(RestoreBackupFile(this->bench_.flash, TypeParam::Layout(), this->report_, path,
                              "12345678", false, why, &mismatch),
            status::kOk)
      << why;
  EXPECT_FALSE(mismatch.found);
  EXPECT_EQ(this->bench_.Image(), before);
  EXPECT_EQ(this->status_.Last(), "Restoring Flash passed!");
}

TYPED_TEST(FlashBackupTest, ARegionReadsBackAsTheFlashHoldsIt) {
  this->FillFlash();
  const FlashRegion region = TypeParam::Layout().regions.back();
  // 3000 bytes end exactly at the region's end. 3000 = 2 × 1024 + 952, so the last request is a
  // partial one.
  const uint32_t start = region.end - 3000;  // not a whole number of 1 KiB requests
  Bytes read(3000);
  ASSERT_EQ(ReadFlashRegion(this->bench_.flash, this->report_, start, region.end, read.data()),
            status::kOk);
  const Bytes& image = this->bench_.Image();
  // Compares against the image slice at start - kBase up to region.end - kBase, which holds the
  // same addresses.
  EXPECT_EQ(read, Bytes(image.begin() + (start - TypeParam::kBase),
                        image.begin() + (region.end - TypeParam::kBase)));
  EXPECT_TRUE(this->status_.Saw("Reading Flash ... ( 100% )"));
}

TYPED_TEST(FlashBackupTest, TheHeaderNamesModelSerialVersionsAndDate) {
  const std::string text = ReadText(this->Backup());
  uint32_t address = 0;
  uint8_t data[256];
  const std::string first = text.substr(0, text.find('\n') + 1);
  ASSERT_EQ(ParseSRecordLine(first, address, data), 0);
  FlashBackup backup;
  std::string why;
  ASSERT_EQ(ReadBackupFile(this->dir_.File("probe.s19"), TypeParam::Layout(), backup, why),
            status::kOk)
      << why;
  // Versions appear formatted: 106 as "1.06" and 107 as "1.07".
  EXPECT_EQ(backup.header, std::string(TypeParam::Layout().model) +
                               " backup; serial 12345678; loader 1.06; firmware 1.07; date "
                               "2026-12-12");
  EXPECT_EQ(backup.serialText, "12345678");
  // Without a date: today's, as YYYY-MM-DD.
  BackupIdentity id;
  id.serialText = "12345678";
  id.logicVersion = 105;
  const std::string text7 = BackupHeaderText(Pxr7FlashLayout(), id);
  const std::string start =
      "PXR7 backup; serial 12345678; loader unknown; firmware unknown; "
      "logic 1.05; date 20";
  ASSERT_EQ(text7.rfind(start, 0), 0u) << text7;
  // The date is checked only by its shape. "20" plus 8 more characters makes ten, with dashes at
  // index 4 and 7 of the date, which are size - 6 and size - 3 of the text: YYYY-MM-DD.
  EXPECT_EQ(text7.size(), start.size() + 8);
  EXPECT_EQ(text7[text7.size() - 6], '-');
  EXPECT_EQ(text7[text7.size() - 3], '-');
}

// Each bad file must be refused with its own status and a non-empty reason, and the image must
// stay byte-for-byte unchanged. This shows every check runs before anything on the probe is
// erased.
TYPED_TEST(FlashBackupTest, RefusalsComeBeforeAnythingIsErased) {
  this->FillFlash();
  const Bytes before = this->bench_.Image();
  const std::string model(TypeParam::Layout().model);
  // The other model's name, used to build a backup the layout must refuse.
  const std::string other = model == "PXR9" ? "PXR7" : "PXR9";
  // The start of the first region, a valid place for data, so the only fault in those cases lies
  // elsewhere.
  const uint32_t inside = TypeParam::Layout().regions[0].start;
  // One data record of four bytes at an address.
  const auto record = [](uint32_t at) {
    const std::string text = sim::ToSRecords({1, 2, 3, 4}, at, 16, "X");
    const size_t first = text.find('\n') + 1;
    return text.substr(first, text.find('\n', first) + 1 - first);
  };
  struct Case {
    const char* name;
    std::string path;
    std::string serial;
    int32_t expected;
  };
  // kBase + 0x100 lies below the first region, in what the case calls boot code. Four bytes
  // starting at end - 2 run two bytes past the last region. The last case differs from a valid
  // backup only in the serial passed in.
  const Case cases[] = {
      {"another model's backup", this->BackupWith(other, record(inside)), "12345678",
       status::kNotABackup},
      {"a firmware file", this->bench_.FirmwareFile(this->dir_.Path()), "12345678",
       status::kNotABackup},
      {"data in the boot code", this->BackupWith(model, record(TypeParam::kBase + 0x100)),
       "12345678", status::kBackupOutside},
      {"data past the regions' end",
       this->BackupWith(model, record(TypeParam::Layout().regions.back().end - 2)), "12345678",
       status::kBackupOutside},
      {"a backup of another probe", this->BackupWith(model, record(inside)), "87654321",
       status::kOtherProbe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(RestoreBackupFile(this->bench_.flash, TypeParam::Layout(), this->report_, c.path,
                                c.serial, false, why),
              c.expected);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(this->bench_.Image(), before);
  }
}

// With force set to true, the serial mismatch that was refused above is accepted and the image is
// restored in full.
TYPED_TEST(FlashBackupTest, ForceRestoresAnotherProbesBackup) {
  this->FillFlash();
  const Bytes before = this->bench_.Image();
  const std::string path = this->Backup();
  ASSERT_EQ(this->bench_.Erase(this->report_), status::kOk);
  std::string why;
  EXPECT_EQ(RestoreBackupFile(this->bench_.flash, TypeParam::Layout(), this->report_, path,
                              "87654321", true, why),
            status::kOk);
  EXPECT_EQ(this->bench_.Image(), before);
}

TYPED_TEST(FlashBackupTest, RestorePassesOnlyWhenTheFlashEqualsTheFile) {
  this->FillFlash();
  const std::string path = this->Backup();
  // A worn bit in an address the backup leaves blank reads 0 after the erase.
  const uint32_t worn = TypeParam::Layout().regions[0].start + 0x200;
  this->bench_.Wear(worn, 0x01);
  std::string why;
  FlashMismatch mismatch;
  EXPECT_EQ(RestoreBackupFile(this->bench_.flash, TypeParam::Layout(), this->report_, path,
                              "12345678", false, why, &mismatch),
            status::kIllegalData);
  EXPECT_TRUE(mismatch.found);
  EXPECT_EQ(mismatch.address, worn);
  EXPECT_EQ(mismatch.flashByte, 0xFE);
  EXPECT_EQ(mismatch.expected, 0xFF);
  EXPECT_EQ(this->status_.Last(), "Comparing Flash failed!");
}

TYPED_TEST(FlashBackupTest, AFailedBackupLeavesNoFile) {
  // An existing file holding "old" must survive a backup that fails because the link is closed.
  const std::string path = this->dir_.File("probe.s19");
  this->dir_.Write("probe.s19", std::string("old"));
  this->bench_.link.LinkClose();
  BackupIdentity id;
  EXPECT_NE(BackupFlash(this->bench_.flash, TypeParam::Layout(), this->report_, id, path),
            status::kOk);
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(ReadText(path), "old");
  // A target in a folder that does not exist fails with kFileWrite.
  EXPECT_EQ(BackupFlash(this->bench_.flash, TypeParam::Layout(), this->report_, id,
                        this->dir_.File("missing/probe.s19")),
            status::kFileWrite);
}

TYPED_TEST(FlashBackupTest, VerifyComparesTheFirmwareSectorsButNotTheMarker) {
  ASSERT_EQ(this->bench_.Update(this->report_, this->dir_.Path()), status::kOk);
  const std::string file = this->bench_.FirmwareFile(this->dir_.Path());
  const uint32_t start = TypeParam::Layout().firmware.start;
  VerifyResult result;
  ASSERT_EQ(VerifyFirmware(this->bench_.flash, TypeParam::Layout(), this->report_, file, result),
            status::kOk);
  // After a fresh update the marker is present and more than 1000 bytes are compared.
  EXPECT_TRUE(result.markerPresent);
  EXPECT_GT(result.checkedBytes, 1000u);
  EXPECT_EQ(this->status_.Last(), "Verifying passed!");

  // Changing one byte inside the firmware sectors makes the verify fail, and the reported mismatch
  // address is that byte.
  this->bench_.Poke(start + 0x40, 0x00);
  ASSERT_EQ(VerifyFirmware(this->bench_.flash, TypeParam::Layout(), this->report_, file, result),
            status::kIllegalData);
  EXPECT_EQ(result.mismatch.address, start + 0x40);
  EXPECT_EQ(this->status_.Last(), "Verifying failed!");
}

// The progress of an update and of a verify: the text's percentage runs over the file's bytes,
// the amount handed on (for the bar, its rate and the time left) over the image's bytes.
TYPED_TEST(FlashBackupTest, UpdateAndVerifyCountTheImagesBytes) {
  // The image size is counted by walking the file's data blocks. The text file is longer than the
  // bytes it encodes, which is asserted below so that counting file bytes and image bytes cannot
  // be confused.
  const std::string file = this->bench_.FirmwareFile(this->dir_.Path());
  uint64_t imageBytes = 0, fileBytes = 0;
  {
    TextFile text;
    ASSERT_TRUE(text.Open(file));
    fileBytes = text.Length();
    FirmwareReader reader;
    ASSERT_EQ(ForEachFirmwareBlock(text, reader,
                                   [&](uint32_t, const uint8_t*, int32_t n) {
                                     imageBytes += static_cast<uint64_t>(n);
                                     return 0;
                                   }),
              0);
  }
  ASSERT_GT(imageBytes, 0u);
  ASSERT_LT(imageBytes, fileBytes);
  ASSERT_EQ(this->bench_.Update(this->report_, this->dir_.Path()), status::kOk);
  VerifyResult result;
  ASSERT_EQ(VerifyFirmware(this->bench_.flash, TypeParam::Layout(), this->report_, file, result),
            status::kOk);
  EXPECT_EQ(result.checkedBytes, imageBytes);
  // For both labels, the text percentage must match each step's percent, while done and total
  // count image bytes. The last step must be at 100% with done equal to the image size.
  for (const std::string label : {"Firmware: Programming Flash ...", "Verifying ..."}) {
    SCOPED_TRACE(label);
    const auto steps = this->status_.StepsOf(label);
    ASSERT_FALSE(steps.empty());
    for (const auto& step : steps) {
      EXPECT_EQ(step.text, label + " ( " + std::to_string(step.percent) + "% )");
      EXPECT_EQ(step.total, imageBytes);
      EXPECT_LE(step.done, step.total);
    }
    EXPECT_EQ(steps.back().percent, 100u);
    EXPECT_EQ(steps.back().done, imageBytes);
  }
}

TYPED_TEST(FlashBackupTest, TheStoredNetworkIsReadBackFromTheSetupBlock) {
  StoredNetwork network;
  ASSERT_EQ(ReadStoredNetwork(this->bench_.flash, TypeParam::Layout().setupBlockAddress, network),
            status::kOk);
  EXPECT_EQ(network.state, SetupBlockState::kErased);
  ASSERT_EQ(this->bench_.Transmit(), status::kOk);
  ASSERT_EQ(ReadStoredNetwork(this->bench_.flash, TypeParam::Layout().setupBlockAddress, network),
            status::kOk);
  EXPECT_EQ(network.state, SetupBlockState::kStored);
  EXPECT_EQ(network.macAddress, "029A4E123456");
  EXPECT_EQ(network.pxrIp, "10.0.0.5");
  EXPECT_EQ(network.subnetMask, "255.255.0.0");
  EXPECT_EQ(network.gateway, "10.0.0.1");
  EXPECT_EQ(network.hostIp, "255.255.255.255");
  EXPECT_EQ(network.configFile, "board.cfg");
}

// A 104-byte setup block: the given leading bytes, with every remaining byte set to fill.
Bytes Block(std::initializer_list<uint8_t> head, uint8_t fill) {
  Bytes b(head);
  b.resize(104, fill);
  return b;
}

TEST(SetupBlockDecodeTest, FieldsFromTheBytes) {
  // name79 holds 'a' in bytes 24 to 102 and 'b' in byte 103, with no NUL anywhere. The decoded
  // name stops at 79 characters, so the 'b' is dropped.
  Bytes name79(104, 0);
  // Following the expected values: bytes 0–5 are the MAC, 8–11 the probe IP, 12–15 the mask, 16–19
  // the gateway, 20–23 the host, and the file name starts at 24.
  const Bytes prefix = {0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,  0,   0, 5,
                        255,  255,  0,    0,    10,   0,    0,    1,    192, 168, 1, 2};
  std::copy(prefix.begin(), prefix.end(), name79.begin());
  std::fill(name79.begin() + 24, name79.begin() + 103, 'a');  // no NUL before byte 103
  name79[103] = 'b';
  struct Case {
    const char* name;
    Bytes block;
    SetupBlockState state;
    std::string mac, pxrIp, mask, gateway, host, file;
  };
  // An all-0xFF block gives kErased with every field empty. A block with a different leading MAC
  // prefix gives kUnknown, but its fields are still decoded, including 79 0xFF characters as the
  // name.
  const Case cases[] = {
      {"erased", Bytes(104, 0xFF), SetupBlockState::kErased, "", "", "", "", "", ""},
      {"stored",
       Block({0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,   0,    0,    5,
              255,  255,  0,    0,    10,   0,    0,    1,    0xFF, 0xFF, 0xFF, 0xFF,
              'b',  'o',  'a',  'r',  'd',  '.',  'c',  'f',  'g',  0},
             0),
       SetupBlockState::kStored, "029A4E123456", "10.0.0.5", "255.255.0.0", "10.0.0.1",
       "255.255.255.255", "board.cfg"},
      {"empty file name", Block({0x02, 0x9A, 0x4E, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}, 0),
       SetupBlockState::kStored, "029A4E000000", "1.2.3.4", "0.0.0.0", "0.0.0.0", "0.0.0.0", ""},
      {"79 characters at most", name79, SetupBlockState::kStored, "029A4E123456", "10.0.0.5",
       "255.255.0.0", "10.0.0.1", "192.168.1.2", std::string(79, 'a')},
      {"another prefix", Block({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xFF),
       SetupBlockState::kUnknown, "001122334455", "255.255.255.255", "255.255.255.255",
       "255.255.255.255", "255.255.255.255", std::string(79, '\xFF')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredNetwork n = DecodeSetupBlock(c.block.data());
    EXPECT_EQ(n.state, c.state);
    EXPECT_EQ(n.macAddress, c.mac);
    EXPECT_EQ(n.pxrIp, c.pxrIp);
    EXPECT_EQ(n.subnetMask, c.mask);
    EXPECT_EQ(n.gateway, c.gateway);
    EXPECT_EQ(n.hostIp, c.host);
    EXPECT_EQ(n.configFile, c.file);
  }
}

// Only a three-digit extension on the last path component counts. A dot in a directory name does
// not, and backslash separators are handled like slashes.
TEST(FirmwareFileVersionTest, FromAThreeDigitExtension) {
  struct Case {
    const char* path;
    uint16_t version;
  };
  const Case cases[] = {
      {"PX9PQ3GD.106", 106},   {"old/PX9PQ3GD.105", 105}, {"C:\\fw\\PX7COPGD.107", 107},
      {"firmware.s19", 0},     {"PX9PQ3GD.10", 0},        {"PX9PQ3GD", 0},
      {"dir.106/firmware", 0}, {"PX9PQ3GD.1066", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareFileVersion(c.path), c.version) << c.path;
}

}  // namespace
}  // namespace pxr
