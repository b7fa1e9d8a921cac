// Model detection: the identity reply classified from byte lists, and the real simulator of
// either model found on pseudo-terminals and over UDP, several at once.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "frontend/model_detect.h"
#include "link/link.h"
#include "link/port_map.h"
#include "link/status.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"
#include "sim/sim_process.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 21-byte identity reply. It starts with the echo bytes 0x64 0x00 0x6A, then the word
// with its high byte first, then four zero bytes, then the serial text "12345678". For example,
// Identity9(0x1369) puts 0x13 at index 3 and 0x69 at index 4.
Bytes Identity9(uint16_t word) {
  Bytes r = {0x64,
             0x00,
             0x6A,
             static_cast<uint8_t>(word >> 8),
             static_cast<uint8_t>(word),
             0,
             0,
             0,
             0,
             '1',
             '2',
             '3',
             '4',
             '5',
             '6',
             '7',
             '8'};
  // Pads the 17 listed bytes with four zero bytes, so every reply built here has the 21-byte
  // length that the PXR9 cases need.
  r.resize(21, 0);
  return r;
}

TEST(ClassifyIdentityTest, ModelAndProfileFromTheReply) {
  struct Case {
    const char* name;
    Bytes reply;
    int32_t status;
    ProbeModel model;
    Pxr9Profile profile;
    std::string key, serial;
  };
  // Only the first byte of the word separates the two keyed profiles here: 0x27 gives "pxr9" and
  // 0x13 gives "pxr9-ppc". A zero word or 0x31 still gives a PXR9, but with an unknown profile and
  // an empty key. The PXR7 replies have 15 and 17 bytes, and their serial is every byte after the
  // seventh, so its length follows the reply length. A wrong first byte at 21 bytes, and any
  // 16-byte reply, both give kUnexpectedReply and no model.
  const Case cases[] = {
      {"PXR9 with MPC85xx firmware", Identity9(0x276A), 0, ProbeModel::kPxr9, Pxr9Profile::kMpc85xx,
       "pxr9", "12345678"},
      {"PXR9 with PPC firmware", Identity9(0x1369), 0, ProbeModel::kPxr9, Pxr9Profile::kPpc,
       "pxr9-ppc", "12345678"},
      {"PXR9 without firmware", Identity9(0x0000), 0, ProbeModel::kPxr9, Pxr9Profile::kUnknown, "",
       "12345678"},
      {"PXR9 with firmware of another family", Identity9(0x316A), 0, ProbeModel::kPxr9,
       Pxr9Profile::kUnknown, "", "12345678"},
      {"PXR7, 15 bytes",
       {0x64, 0x00, 0x6A, 0x13, 0x6B, 0x1B, 0xA9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
       0,
       ProbeModel::kPxr7,
       Pxr9Profile::kUnknown,
       "pxr7",
       "ABCDEFGH"},
      {"PXR7, 17 bytes",
       {0x64, 0x00, 0x6A, 0x13, 0x6B, 0x1B, 0xA9, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
       0,
       ProbeModel::kPxr7,
       Pxr9Profile::kUnknown,
       "pxr7",
       "1234567890"},
      {"wrong echo", Bytes(21, 0x65), status::kUnexpectedReply, ProbeModel::kNone,
       Pxr9Profile::kUnknown, "", ""},
      {"16 bytes", Bytes(16, 0x64), status::kUnexpectedReply, ProbeModel::kNone,
       Pxr9Profile::kUnknown, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The classifier takes a pointer and an int32 length, so each case hands over its vector's
    // data and its size cast to that type.
    const DetectedProbe p =
        ClassifyIdentityReply(c.reply.data(), static_cast<int32_t>(c.reply.size()));
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.model, c.model);
    EXPECT_EQ(p.profile, c.profile);
    EXPECT_EQ(ModelKey(p.model, p.profile), c.key);
    EXPECT_EQ(p.serialText, c.serial);
  }
}

// A PXR9 firmware image's marker and family/version bytes, planted in the simulator's flash.
std::vector<std::string> Pxr9Firmware(const char* family) {
  // Returns "--plant" followed by address=value pairs. The family text is spliced in unchanged, so
  // Pxr9Firmware("0x27") yields "0x100010=0x27".
  return {"--plant",       "0x100000=0xAA", "0x100001=0x55",
          "0x100002=0x55", "0x100003=0xAA", std::string("0x100010=") + family,
          "0x100011=0x6A"};
}

// Reads the whole file as binary into a string. A file that cannot be read comes back empty, and
// the serial test rejects that through its ASSERT_FALSE on empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes the first list by value, so the caller's list is left alone and the returned copy has the
// second list appended.
std::vector<std::string> Args(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(DetectSerialModelTest, EachSimulatedProbeOnItsOwnPty) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    ProbeModel model;
    std::string key;
    std::string serial;
  };
  const Case cases[] = {
      {"PXR7",
       {"--model", "pxr7", "--pty", "--serial-number", "77777777"},
       ProbeModel::kPxr7,
       "pxr7",
       "77777777"},
      {"PXR9 with MPC85xx firmware", Args({"--no-udp", "--pty"}, Pxr9Firmware("0x27")),
       ProbeModel::kPxr9, "pxr9", "12345678"},
      {"PXR9 with PPC firmware", Args({"--no-udp", "--pty"}, Pxr9Firmware("0x13")),
       ProbeModel::kPxr9, "pxr9-ppc", "12345678"},
      {"PXR9 without firmware", {"--no-udp", "--pty"}, ProbeModel::kPxr9, "", "12345678"},
  };
  // All of them at once: separate simulator processes do not disturb each other.
  // Each keeps its flash in a file, to show afterwards that detection wrote nothing.
  test::TempDir dir;
  std::vector<std::unique_ptr<sim::SimProcess>> sims;
  std::vector<std::string> flashBefore;
  for (const auto& c : cases) {
    // Flash files are named by start order (0.bin, 1.bin, …). The check after Stop rebuilds the
    // same name from the index i.
    const std::string flash = dir.File(std::to_string(sims.size()) + ".bin");
    sims.push_back(std::make_unique<sim::SimProcess>(Args(c.args, {"--flash", flash}), false));
    // The snapshot is taken only once the simulator reports Ready. A non-empty file is required,
    // so a missing flash cannot make the before/after comparison pass trivially.
    ASSERT_TRUE(sims.back()->Ready()) << c.name;
    flashBefore.push_back(ReadFile(flash));
    ASSERT_FALSE(flashBefore.back().empty());
  }
  PortMap map;
  SteadyClock clock;
  // Index i pairs each case with its simulator, because sims was filled in the same order as
  // cases.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    auto port = MakeSystemSerialPort(map);
    // Each probe gets a fresh port from the same map. The test expects 115200 to come back as the
    // detected speed and the port to be closed again after a successful detection.
    const DetectedProbe p = DetectSerialModel(*port, clock, sims[i]->PtyPath(), 115200);
    EXPECT_EQ(p.status, status::kOk);
    EXPECT_EQ(p.model, c.model);
    EXPECT_EQ(ModelKey(p.model, p.profile), c.key);
    EXPECT_EQ(p.serialText, c.serial);
    EXPECT_EQ(p.speed, 115200u);
    EXPECT_FALSE(port->IsOpen());
  }
  // Each simulator is stopped before its file is read. The comparison therefore sees the flash as
  // it stands after the process ends, and any write during detection would show up as a
  // difference.
  for (size_t i = 0; i < sims.size(); ++i) {
    sims[i]->Stop();
    EXPECT_EQ(ReadFile(dir.File(std::to_string(i) + ".bin")), flashBefore[i]) << cases[i].name;
  }
}

TEST(DetectSerialModelTest, NothingAnswersOnASilentLine) {
  sim::SimProcess silent({"--no-udp", "--pty", "--silent"}, false);
  ASSERT_TRUE(silent.Ready());
  PortMap map;
  SteadyClock clock;
  auto port = MakeSystemSerialPort(map);
  const DetectedProbe p = DetectSerialModel(*port, clock, silent.PtyPath(), 115200, 1);
  // A simulator that never answers gives kNoAnswer7 and no model, and the port is still left
  // closed.
  EXPECT_EQ(p.status, status::kNoAnswer7);
  EXPECT_EQ(p.model, ProbeModel::kNone);
  EXPECT_FALSE(port->IsOpen());
  // A port that does not exist is tried once, at once.
  const auto t0 = clock.TickMs();
  const DetectedProbe missing = DetectSerialModel(*port, clock, silent.PtyPath() + "-gone", 115200);
  EXPECT_EQ(missing.status, status::kSerialConfig);
  EXPECT_EQ(port->LastError(), PortError::kNotFound);
  EXPECT_LT(clock.TickMs() - t0, 1000u);
}

TEST(DetectPxr9ProfileTest, TwoPxr9OnTwoLoopbackAddresses) {
  // Without "--no-udp" these simulators serve UDP. Each must get its own loopback address, which
  // the ASSERT_NE checks.
  sim::SimProcess mpc(Pxr9Firmware("0x27"));
  // Overrides the default serial "12345678", so a reply from the wrong simulator would fail the
  // serial check.
  sim::SimProcess ppc(Args({"--serial-number", "87654321"}, Pxr9Firmware("0x13")));
  ASSERT_TRUE(mpc.Ready());
  ASSERT_TRUE(ppc.Ready());
  ASSERT_NE(mpc.Address(), ppc.Address());
  PortMap map;
  SteadyClock clock;
  const struct {
    sim::SimProcess& sim;
    const char* key;
    const char* serial;
  } cases[] = {{mpc, "pxr9", "12345678"}, {ppc, "pxr9-ppc", "87654321"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto port = MakeSystemSerialPort(map);
    auto socket = MakeSystemDatagramSocket();
    // A Link needs both a serial port and a datagram socket. Here only the network spec is opened,
    // and the profile is then detected over that open link.
    pxr9::Link link(*port, *socket, clock);
    ASSERT_EQ(link.LinkOpen(c.sim.NetworkSpec()), status::kOk);
    const DetectedProbe p = DetectPxr9Profile(link, clock);
    EXPECT_EQ(p.status, status::kOk);
    EXPECT_EQ(ModelKey(p.model, p.profile), c.key);
    EXPECT_EQ(p.serialText, c.serial);
  }
}

}  // namespace
}  // namespace pxr
