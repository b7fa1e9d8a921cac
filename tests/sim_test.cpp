// The simulated probe itself: what a host can send it never breaks it, its flash file survives
// a kill, and concurrent hosts keep their own resend caches.
#include <gtest/gtest.h>

#include <fstream>

#include "link/link.h"
#include "link/port_map.h"
#include "link/status.h"
#include "loader/loader.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"
#include "sim/probe.h"
#include "sim/sim_process.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// A real link to a real pxrsim.
struct Host {
  explicit Host(const std::string& spec)
      : port(MakeSystemSerialPort(map)),
        socket(MakeSystemDatagramSocket()),
        link(*port, *socket, clock),
        loader(link, clock, 0x27) {
    opened = link.LinkOpen(spec);
  }
  PortMap map;
  SteadyClock clock;
  std::unique_ptr<SerialPort> port;
  std::unique_ptr<DatagramSocket> socket;
  pxr9::Link link;
  pxr9::Loader loader;
  int32_t opened;
};

TEST(SimTest, AReadTooLargeForAReplyIsRefusedOnBothTransports) {
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "pty" : "udp");
    sim::SimProcess sim(serial ? std::vector<std::string>{"--pty"} : std::vector<std::string>{},
                        !serial);
    ASSERT_TRUE(sim.Ready());
    Host host(serial ? sim.PtyPath() + " 115200" : sim.NetworkSpec());
    ASSERT_EQ(host.opened, 0);
    Bytes big(4000);
    // The loader refuses (a two-byte status reply, which the read takes as unexpected).
    EXPECT_EQ(host.loader.LoaderReadFlash(0x100000, 4000, big.data()), status::kUnexpectedReply);
    // And it goes on answering.
    uint8_t four[4];
    EXPECT_EQ(host.loader.LoaderReadFlash(0x6000, 4, four), status::kOk);
    EXPECT_EQ(sim.Stop().find("Segmentation"), std::string::npos);
  }
}

TEST(SimTest, AKilledSimulatorKeepsEveryAnsweredWrite) {
  test::TempDir dir;
  const std::string flash = dir.File("flash.bin");
  {
    sim::SimProcess sim({"--flash", flash});
    ASSERT_TRUE(sim.Ready());
    Host host(sim.NetworkSpec());
    ASSERT_EQ(host.opened, 0);
    ASSERT_EQ(host.loader.LoaderEraseSector(0x6000), 0);
    const uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
    uint32_t value = 0;
    ASSERT_EQ(host.loader.LoaderProgramFlash(0x6000, 4, data, value), 0);
    sim.Kill();
  }
  std::ifstream in(flash, std::ios::binary);
  Bytes all((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(all.size(), sim::Pxr9Flash::kSize);
  EXPECT_EQ(Bytes(all.begin() + 0x6000, all.begin() + 0x6004), (Bytes{0x12, 0x34, 0x56, 0x78}));
  // No temporary file is left or followed.
  EXPECT_FALSE(std::ifstream(flash + ".tmp").good());
}

TEST(SimTest, EachClientHasItsOwnResendCache) {
  sim::Probe probe({});
  const Bytes request = {0x10, 0x01, 0x64};  // identity, sequence 0
  probe.HandleFrame(request.data(), 3, false, 1);
  probe.HandleFrame(request.data(), 3, false, 2);  // another host: carried out
  EXPECT_EQ(probe.Counters().requests, 2);
  EXPECT_EQ(probe.Counters().duplicates, 0);
  probe.HandleFrame(request.data(), 3, false, 2);  // the same host again: a resend
  EXPECT_EQ(probe.Counters().duplicates, 1);
}

}  // namespace
}  // namespace pxr
