// PXR7 firmware programming with gathered requests, against the in-process simulated PXR7.
#include <gtest/gtest.h>

#include "firmware/pxr7_update.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/pxr7_loader.h"
#include "sim/firmware_writer.h"
#include "tests/support/recording_status.h"
#include "tests/support/scripted_port.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs one update on a fresh simulated PXR7 and keeps what it left.
struct UpdateRun {
  int32_t result = 0;
  pxr7::FlashOutcome outcome;
  Bytes flash;
  test::RecordingStatus status;
};

UpdateRun Update(const std::string& path, const pxr7::FlashOptions& options,
                 uint32_t probeMaxProgram = 0) {
  sim::ProbeConfig config;
  config.identityLength = 15;
  config.maxProgramCount = probeMaxProgram;
  test::VirtualClock clock;
  test::Pxr7LinePort port(clock, config);
  pxr7::Link link(port, clock);
  pxr7::Loader loader(link, clock);
  EXPECT_EQ(link.LinkOpen("COM1", 9600), status::kOk);
  UpdateRun run;
  ProgressState progress;
  Reporter report{run.status, progress};
  run.result = pxr7::FlashFirmwareFile(loader, report, path, options, &run.outcome);
  run.flash = port.probe.Flash().Bytes();
  return run;
}

class Pxr7GatherTest : public ::testing::Test {
 protected:
  std::string Sample(uint32_t imageBytes, int recordBytes) {
    sim::SampleFirmware spec;
    spec.flashAddress = 0x01040000;
    spec.family = 0x13;
    spec.imageBytes = imageBytes;
    spec.recordBytes = recordBytes;
    const Bytes image = sim::BuildSampleImage(spec);
    return dir_.Write("PX7COPGD.107", sim::ToSRecords(image, spec.flashAddress, recordBytes, "S"));
  }
  test::TempDir dir_;
};

TEST_F(Pxr7GatherTest, GatheredOrNotTheFlashEndsTheSame) {
  // 10 KiB of 30-byte records (not a multiple of four: every record but the last is padded when
  // sent alone) and a last short record.
  const std::string path = Sample(10 * 1024 + 6, 30);
  const uint32_t records = (10 * 1024 + 6 + 29) / 30;
  const UpdateRun plain = Update(path, {});
  ASSERT_EQ(plain.result, status::kOk);
  EXPECT_EQ(plain.outcome.programRequests, records + 1);
  EXPECT_FALSE(plain.outcome.fellBack);

  struct Case {
    const char* name;
    uint16_t gatherBytes;
    uint32_t probeMax;
    bool fellBack;
    uint32_t maxRequests;
  };
  const Case cases[] = {
      {"1024-byte requests", 1024, 0, false, 12},
      {"256-byte requests", 256, 0, false, 50},
      {"a probe that takes 1024", 1024, 1024, false, 12},
      {"a probe that refuses more than 256 falls back", 1024, 256, true, records + 2},
      {"a probe that refuses more than a record falls back", 1024, 32, true, records + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pxr7::FlashOptions options;
    options.gather = true;
    options.gatherBytes = c.gatherBytes;
    const UpdateRun run = Update(path, options, c.probeMax);
    ASSERT_EQ(run.result, status::kOk);
    EXPECT_EQ(run.flash, plain.flash);
    EXPECT_EQ(run.outcome.fellBack, c.fellBack);
    EXPECT_LE(run.outcome.programRequests, c.maxRequests);
    EXPECT_EQ(run.status.Saw(pxr7::kGatherRefusedText), c.fellBack);
    EXPECT_EQ(run.status.Last(), "Firmware: Programming Flash ... passed!");
  }
}

TEST_F(Pxr7GatherTest, ARefusalAfterTheFirstGatheredRequestFailsTheUpdate) {
  // A 512-byte run the probe takes, then, after a gap, runs of 1024 bytes it refuses.
  sim::SampleFirmware spec;
  spec.flashAddress = 0x01040000;
  spec.family = 0x13;
  spec.imageBytes = 0x2000;
  const Bytes image = sim::BuildSampleImage(spec);
  std::string text =
      sim::ToSRecords(Bytes(image.begin(), image.begin() + 512), 0x01040000, 16, "S");
  text.erase(text.rfind('\n', text.size() - 2) + 1);  // one end record, at the end of the file
  text += sim::ToSRecords(Bytes(image.begin() + 0x1000, image.end()), 0x01041000, 16, "S");
  const std::string path = dir_.Write("PX7COPGD.107", text);
  pxr7::FlashOptions options;
  options.gather = true;
  const UpdateRun run = Update(path, options, 600);
  EXPECT_EQ(run.result, status::kProgramFailed);
  EXPECT_FALSE(run.outcome.fellBack);
  EXPECT_EQ(run.status.Last(), "Firmware: Programming Flash ... failed!");
  EXPECT_EQ(run.flash[0x40000 + 0], 0xFF);  // no validity marker
}

}  // namespace
}  // namespace pxr
