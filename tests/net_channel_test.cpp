// The network channel on real UDP sockets, loopback only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "link/link.h"
#include "link/net_channel.h"
#include "link/port_map.h"
#include "link/status.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"
#include "sim/sim_process.h"
#include "tests/support/scripted_port.h"

namespace pxr {
namespace {

// A bare UDP endpoint on a loopback address, port 2001, playing a misbehaving probe.
class UdpPeer {
 public:
  // Binds one socket to port 2001, trying up to ten addresses from NextLoopbackAddress and keeping
  // the first that binds. If all ten fail, it records a test failure and keeps the last address
  // tried.
  UdpPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    for (int attempt = 0; attempt < 10; ++attempt) {
      address_ = sim::NextLoopbackAddress();
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(2001);
      inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
    }
    ADD_FAILURE() << "no loopback address free";
  }
  ~UdpPeer() { close(fd_); }
  // Waits for one datagram; returns its size (or -1) and remembers the sender.
  int Receive(int waitMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    // Both a timeout (poll returns 0) and a poll error give -1. Receive(0) checks for a queued
    // datagram without waiting.
    if (poll(&p, 1, waitMs) <= 0) return -1;
    uint8_t buf[2000];
    // recvfrom overwrites peer_ with the sender, so Send always replies to whoever sent last. The
    // received bytes are discarded; only their count is returned.
    socklen_t len = sizeof peer_;
    return static_cast<int>(
        recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer_), &len));
  }
  void Send(const std::vector<uint8_t>& bytes) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer_), sizeof peer_);
  }
  const std::string& Address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
  sockaddr_in peer_{};
};

class NetChannelTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, so socket_ exists before channel_ dereferences it.
  // Moving channel_ above socket_ would hand it an empty pointer.
  NetChannelTest() : socket_(MakeSystemDatagramSocket()), channel_(state_, *socket_) {}
  FrameBuffers state_;
  std::unique_ptr<DatagramSocket> socket_;
  NetChannel channel_;
};

TEST_F(NetChannelTest, AddressForms) {
  // The broadcast address is refused with kInvalidArgument and the socket stays closed. Both a
  // host name and a dotted address open successfully.
  EXPECT_EQ(channel_.NetOpen("255.255.255.255", 2001), status::kInvalidArgument);
  EXPECT_FALSE(socket_->IsOpen());
  EXPECT_EQ(channel_.NetOpen("localhost", 2001), status::kOk);
  channel_.NetClose();
  EXPECT_FALSE(socket_->IsOpen());
  EXPECT_EQ(channel_.NetOpen("127.0.0.1", 2001), status::kOk);
  channel_.NetClose();
  channel_.NetClose();  // harmless twice
}

TEST_F(NetChannelTest, ReceiveTimeoutAndOversizedDatagram) {
  UdpPeer peer;
  ASSERT_EQ(channel_.NetOpen(peer.Address(), 2001), status::kOk);
  uint8_t buffer[kFrameBufferSize];
  // Nothing has been sent yet, so a 20 ms wait ends in kNetTimeout.
  EXPECT_EQ(channel_.NetReceive(20, kFrameBufferSize, buffer), status::kNetTimeout);

  const uint8_t ping[] = {0x00, 0x01, 0x01};
  // The channel sends first so that the peer learns its address; the peer's replies go back to it.
  ASSERT_EQ(channel_.NetSend(ping, 3), status::kOk);
  ASSERT_EQ(peer.Receive(), 3);
  peer.Send(std::vector<uint8_t>(1501, 0x10));
  // A datagram of 1501 bytes fails with kNetFailed, while one of 1500 bytes is accepted and its
  // size returned. An empty datagram returns 0.
  EXPECT_EQ(channel_.NetReceive(1000, kFrameBufferSize, buffer), status::kNetFailed);
  peer.Send(std::vector<uint8_t>(1500, 0x10));
  EXPECT_EQ(channel_.NetReceive(1000, kFrameBufferSize, buffer), 1500);
  peer.Send({});
  EXPECT_EQ(channel_.NetReceive(1000, kFrameBufferSize, buffer), 0);
  channel_.NetClose();
}

TEST_F(NetChannelTest, OnlyAThreeByteDatagramAnswersAPing) {
  UdpPeer peer;
  ASSERT_EQ(channel_.NetOpen(peer.Address(), 2001), status::kOk);
  // The peer plays the probe on its own thread while NetHandshake blocks on this one. The 4-byte
  // reply is ignored and the handshake pings again; the following 3-byte reply then completes it
  // with kOk.
  std::thread answer([&] {
    peer.Receive();
    peer.Send({0x00, 0x02, 0x01, 0x00});  // too long: no answer for this try
    peer.Receive();
    peer.Send({0x00, 0x01, 0x00});
  });
  EXPECT_EQ(channel_.NetHandshake(), status::kOk);
  answer.join();
  channel_.NetClose();
}

TEST(LinkOverUdp, SilentProbeFailsTheHandshakeAfterSixPings) {
  UdpPeer peer;  // bound, so the pings are not refused, but never answered
  PortMap map;
  auto port = MakeSystemSerialPort(map);
  auto socket = MakeSystemDatagramSocket();
  SteadyClock clock;
  pxr9::Link link(*port, *socket, clock);
  const auto start = std::chrono::steady_clock::now();
  // LinkOpen ends in kNoAnswer, and it must take at least 2.9 s but less than 6 s. Afterwards both
  // the link and its socket must be closed.
  EXPECT_EQ(link.LinkOpen("NETWORK " + peer.Address()), status::kNoAnswer);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(socket->IsOpen());
  int pings = 0;
  while (peer.Receive(0) == 3) ++pings;
  EXPECT_EQ(pings, 6);
}

}  // namespace
}  // namespace pxr
