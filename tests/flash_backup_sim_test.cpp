// Backup, erase and restore against the real simulator processes of both models, the flash
// compared through the simulator's flash file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "firmware/flash_backup.h"
#include "firmware/flash_check.h"
#include "firmware/pxr7_update.h"
#include "frontend/model_detect.h"
#include "link/link.h"
#include "link/port_map.h"
#include "link/pxr7_link.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "loader/loader.h"
#include "loader/pxr7_loader.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"
#include "setupdata/pxr7_setup_block.h"
#include "setupdata/setup_block.h"
#include "sim/sim_process.h"
#include "tests/support/recording_status.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

// Reads a whole file as raw bytes. A file that cannot be read yields an empty string, which
// BackupEraseRestore checks against before starting.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fixture for the simulator processes. The flash file each simulator writes serves as the
// reference: it is read before the backup and compared again after the restore.
class FlashBackupSimTest : public ::testing::Test {
 protected:
  // Backup, erase (erase returns its status), restore; the flash file after each step.
  template <class Erase>
  void BackupEraseRestore(FlashAccess& flash, const FlashLayout& layout, Erase erase,
                          const std::string& flashFile) {
    // The flash file must hold data; otherwise an empty read after the restore would compare equal
    // and prove nothing.
    const std::string before = ReadFile(flashFile);
    ASSERT_FALSE(before.empty());
    BackupIdentity id;
    id.serialText = "12345678";
    // The serial text given here is matched against the serial passed to RestoreBackupFile below.
    const std::string backup = dir_.File("backup.s19");
    ASSERT_EQ(BackupFlash(flash, layout, report_, id, backup), status::kOk);
    // The erase must change the flash file, or the final comparison would not show that the
    // restore wrote anything.
    ASSERT_EQ(erase(), status::kOk);
    ASSERT_NE(ReadFile(flashFile), before);
    std::string why;
    // The serial matches id.serialText and force is false, so the restore has to pass the serial
    // check on its own.
    ASSERT_EQ(RestoreBackupFile(flash, layout, report_, backup, "12345678", false, why),
              status::kOk)
        << why;
    EXPECT_EQ(ReadFile(flashFile), before);
  }

  test::TempDir dir_;
  test::RecordingStatus status_;
  ProgressState progress_;
  // report_ refers to status_ and progress_, which are declared above it and so already exist when
  // it is built.
  Reporter report_{status_, progress_};
  PortMap map_;
  SteadyClock clock_;
};

TEST_F(FlashBackupSimTest, Pxr7OnAPty) {
  const std::string flashFile = dir_.File("pxr7.bin");
  // The PXR7 model runs on a pseudo-terminal and keeps its flash in flashFile. Each --plant pair
  // presets one flash byte at an address before the test starts.
  sim::SimProcess sim({"--model", "pxr7", "--pty", "--flash", flashFile, "--plant",
                       "0x01010123=0x5A", "0x010FFFFF=0x00", "0x01040000=0xAA", "0x01040001=0x55",
                       "0x01040002=0x55", "0x01040003=0xAA", "0x01040011=0x07"},
                      false);
  ASSERT_TRUE(sim.Ready());
  auto port = MakeSystemSerialPort(map_);
  // Model detection on the pty must report PXR7 before the PXR7 link is opened on the same path
  // and speed.
  const DetectedProbe found = DetectSerialModel(*port, clock_, sim.PtyPath(), 115200);
  ASSERT_EQ(found.model, ProbeModel::kPxr7);
  pxr7::Link link(*port, clock_);
  ASSERT_EQ(link.LinkOpen(sim.PtyPath(), 115200), status::kOk);
  pxr7::Loader loader(link, clock_);
  // Writing the setup block stores data in flash through the loader before the backup is taken.
  ASSERT_EQ(pxr7::WriteSetupBlock(loader, {.pxrIp = "10.0.0.7",
                                           .subnetMask = "255.0.0.0",
                                           .gateway = "10.0.0.1",
                                           .configFile = "lab.cfg"}),
            status::kOk);
  LoaderFlashAccess flash(loader);
  BackupEraseRestore(
      flash, Pxr7FlashLayout(), [&] { return pxr7::EraseAllFlashSectors(loader); }, flashFile);
}

TEST_F(FlashBackupSimTest, Pxr9OverUdp) {
  const std::string flashFile = dir_.File("pxr9.bin");
  // The PXR9 simulator is started without a model option and is reached over UDP through the spec
  // it reports.
  sim::SimProcess sim({"--flash", flashFile, "--plant", "0x2000=0x11", "0x3FFFFF=0x22",
                       "0x100000=0xAA", "0x100001=0x55", "0x100002=0x55", "0x100003=0xAA",
                       "0x100010=0x27", "0x100011=0x6A", "0x250000=0x33"});
  ASSERT_TRUE(sim.Ready());
  auto port = MakeSystemSerialPort(map_);
  auto socket = MakeSystemDatagramSocket();
  // The PXR9 link is given both the serial port and the datagram socket, and is opened over the
  // network below.
  pxr9::Link link(*port, *socket, clock_);
  ASSERT_EQ(link.LinkOpen(sim.NetworkSpec()), status::kOk);
  pxr9::Loader loader(link, clock_, 0x27);
  ASSERT_EQ(pxr9::TransmitSetup(loader,
                                {.pxrIp = "10.0.0.5",
                                 .subnetMask = "255.255.0.0",
                                 .gateway = "10.0.0.1",
                                 .configFile = "b.cfg"},
                                nullptr),
            status::kOk);
  LoaderFlashAccess flash(loader);
  // The erase fills crc, but its value is not checked here.
  uint16_t crc = 0;
  BackupEraseRestore(
      flash, Pxr9FlashLayout(), [&] { return pxr9::EraseAndCheckFlash(loader, report_, crc); },
      flashFile);
}

}  // namespace
}  // namespace pxr
