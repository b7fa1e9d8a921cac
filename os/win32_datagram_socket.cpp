// Windows Sockets UDP socket: version 1.1 start-up, inet_addr/gethostbyname, a non-blocking
// socket connected to the probe, select for the bounded wait.
#include <winsock2.h>

#include <string>

#include "os/datagram_socket.h"

namespace pxr {

namespace {

// Holds one socket and whether Windows Sockets was started; Close and Cleanup each reset their
// state, so calling them twice, or before anything was opened, does nothing.
class Win32DatagramSocket final : public DatagramSocket {
 public:
  // The socket is closed before WSACleanup releases the library it belongs to.
  ~Win32DatagramSocket() override {
    Close();
    Cleanup();
  }

  bool Startup() override {
    WSADATA data;
    // Version 1.1 is requested; started_ records success so Cleanup calls WSACleanup only after a
    // start that succeeded.
    started_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    return started_;
  }
  void Cleanup() override {
    if (started_) WSACleanup();
    started_ = false;
  }

  bool ParseDotted(std::string_view text, uint32_t& address) override {
    const unsigned long a = inet_addr(std::string(text).c_str());
    if (a == INADDR_NONE) return false;  // also 255.255.255.255
    address = ntohl(a);
    return true;
  }

  bool LookupHost(std::string_view name, uint32_t& address) override {
    const hostent* host = gethostbyname(std::string(name).c_str());
    // Only an IPv4 host with at least one address is accepted; the first address in the list is
    // used.
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) {
      return false;
    }
    address = ntohl(*reinterpret_cast<const u_long*>(host->h_addr_list[0]));
    return true;
  }

  bool Create() override {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    return socket_ != INVALID_SOCKET;
  }

  bool SetNonBlocking() override {
    u_long on = 1;
    return ioctlsocket(socket_, FIONBIO, &on) == 0;
  }

  bool Connect(uint32_t address, uint16_t port) override {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    // Connecting a datagram socket fixes its peer, so Send needs no address and the socket
    // receives datagrams only from that peer.
    return connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  }

  int32_t Send(const uint8_t* data, int32_t count) override {
    const int n = send(socket_, reinterpret_cast<const char*>(data), count, 0);
    return n == SOCKET_ERROR ? -1 : n;
  }

  int WaitReadable(uint32_t waitMs) override {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 us. Winsock
    // ignores select's first argument.
    timeval timeout{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
    const int ready = select(0, &readable, nullptr, nullptr, &timeout);
    // -1 on error, 0 when the wait ran out, 1 when a datagram can be read.
    return ready == SOCKET_ERROR ? -1 : (ready == 0 ? 0 : 1);
  }

  int32_t Receive(uint8_t* buffer, int32_t capacity) override {
    // A datagram longer than the buffer fails with WSAEMSGSIZE.
    const int n = recv(socket_, reinterpret_cast<char*>(buffer), capacity, 0);
    return n == SOCKET_ERROR ? -1 : n;
  }

  void Close() override {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

  bool IsOpen() const override { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<DatagramSocket> MakeSystemDatagramSocket() {
  return std::make_unique<Win32DatagramSocket>();
}

}  // namespace pxr
