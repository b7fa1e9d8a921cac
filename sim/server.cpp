/*
 * Serves one simulated probe over a UDP socket, a pseudo-terminal, or both, from a single poll
 * loop. Start first opens the optional flash file against the probe's image, then the transports.
 * Run then waits on the open descriptors, passes each datagram or decoded serial frame to the
 * probe, and queues the replies with due times. Replies leave only from FlushDue once their time
 * has come, so reply delays and line pacing come from queue order, not from sleeping. Each flash
 * change is written to the file before the reply that reports it is queued.
 */
#include "sim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "link/serial_framing.h"
#include "os/file_descriptor.h"
#include "sim/flash_file.h"
#include "sim/frame_decoder.h"

namespace pxr::sim {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
using std::chrono::microseconds;

// Maps a termios speed code back to bits per second; codes not listed give 0, which matches none
// of the listed rates, so the host line then counts as running at another speed.
uint32_t BaudOf(speed_t s) {
  switch (s) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      return 0;
  }
}

// One queued reply: when it may leave, whether it goes to the pty or to the UDP peer it came from,
// and the reply itself; peer is used only for UDP entries.
struct Scheduled {
  SteadyTime due;
  bool serial;
  Outgoing out;
  sockaddr_in peer;
};

// The pty's client key: no UDP peer has it (their keys fit in 48 bits).
constexpr uint64_t kPtyClient = uint64_t{1} << 63;

class Server {
 public:
  // Both are held by reference, so the probe and the options must outlive the server and its Run.
  Server(LinkPeer& probe, const ServerOptions& options) : probe_(probe), options_(options) {}
  ~Server() { Shutdown(); }

  bool Start() {
    if (!options_.flashFile.empty()) {
      std::string error;
      if (!flashFile_.Open(options_.flashFile, probe_.FlashImage(), error)) {
        std::fprintf(stderr, "pxrsim: %s\n", error.c_str());
        return false;
      }
      // Taking the pending change and dropping it leaves the next WriteThrough with only the
      // changes that requests make.
      uint32_t offset = 0, count = 0;
      probe_.TakeFlashChange(offset, count);  // the whole image was just written
    }
    // UDP is opened before the pty; a failure of either ends Start with false, and "ready" is
    // printed only after both succeeded, which is the line SimProcess waits for.
    if (options_.udp && !StartUdp()) return false;
    if (options_.pty && !StartPty()) return false;
    std::printf("pxrsim: ready\n");
    std::fflush(stdout);
    return true;
  }

  // The poll set is rebuilt on each pass because either transport may be absent; an index of -1
  // marks a transport that is not polled.
  void Run(const std::atomic<bool>& stop) {
    uint8_t buffer[2048];
    while (!stop.load()) {
      pollfd fds[2];
      int n = 0;
      int udpIndex = -1, ptyIndex = -1;
      if (udpFd_.IsOpen()) {
        fds[n] = {udpFd_.Get(), POLLIN, 0};
        udpIndex = n++;
      }
      if (masterFd_.IsOpen()) {
        fds[n] = {masterFd_.Get(), POLLIN, 0};
        ptyIndex = n++;
      }
      // The poll timeout is the wait until the front queue entry is due, clamped to 0..100 ms.
      // Example: front due in 37 ms gives 37; overdue gives 0; an empty queue gives 100, so stop
      // is checked at least every 100 ms.
      int timeoutMs = 100;
      const auto now = std::chrono::steady_clock::now();
      if (!queue_.empty()) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(queue_.front().due - now);
        timeoutMs = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 100));
      }
      const int ready = ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
      // EINTR just starts the next pass; any other poll error leaves the loop and Run returns.
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && udpIndex >= 0 && (fds[udpIndex].revents & POLLIN)) ReadUdp(buffer);
      // POLLHUP also leads to a read, which returns at once when no bytes come.
      if (ready > 0 && ptyIndex >= 0 && (fds[ptyIndex].revents & (POLLIN | POLLHUP))) {
        ReadPty(buffer, sizeof buffer);
      }
      // Runs on every pass, timeouts included, so queued replies leave even when nothing arrives.
      FlushDue();
    }
  }

 private:
  // A socket that cannot be created and an address that does not parse both give the
  // invalid-address message.
  bool StartUdp() {
    udpFd_ = FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options_.udpPort);
    if (!udpFd_.IsOpen() || inet_pton(AF_INET, options_.udpAddress.c_str(), &local.sin_addr) != 1) {
      std::fprintf(stderr, "pxrsim: invalid UDP address %s\n", options_.udpAddress.c_str());
      return false;
    }
    if (::bind(udpFd_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      std::fprintf(stderr, "pxrsim: cannot listen on %s:%u: %s\n", options_.udpAddress.c_str(),
                   options_.udpPort, std::strerror(errno));
      return false;
    }
    std::printf("pxrsim: udp %s:%u\n", options_.udpAddress.c_str(), options_.udpPort);
    return true;
  }

  bool StartPty() {
    // grantpt and unlockpt must both succeed before the slave side can be opened by the name
    // ptsname gives.
    masterFd_ = FileDescriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!masterFd_.IsOpen() || ::grantpt(masterFd_.Get()) != 0 ||
        ::unlockpt(masterFd_.Get()) != 0) {
      std::fprintf(stderr, "pxrsim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
      return false;
    }
    const char* name = ::ptsname(masterFd_.Get());
    if (name == nullptr) return false;
    slavePath_ = name;
    // Keep the slave side open so the line survives between host sessions, and read the
    // host's line settings from it.
    slaveFd_ = FileDescriptor(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slaveFd_.IsOpen()) return false;
    // The slave starts raw at the probe's current speed; probe speeds not listed below leave it at
    // 9600.
    termios tio{};
    ::tcgetattr(slaveFd_.Get(), &tio);
    cfmakeraw(&tio);
    speed_t code = B9600;
    switch (probe_.Speed()) {
      case 19200:
        code = B19200;
        break;
      case 38400:
        code = B38400;
        break;
      case 57600:
        code = B57600;
        break;
      case 115200:
        code = B115200;
        break;
      default:
        break;
    }
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    ::tcsetattr(slaveFd_.Get(), TCSANOW, &tio);
    ::fcntl(masterFd_.Get(), F_SETFL, ::fcntl(masterFd_.Get(), F_GETFL) | O_NONBLOCK);
    // An existing symlink at the link path is replaced; any other file there makes create_symlink
    // fail and Start return false.
    if (!options_.ptyLink.empty()) {
      std::error_code ec;
      const auto link = std::filesystem::path(options_.ptyLink);
      if (std::filesystem::is_symlink(link, ec)) std::filesystem::remove(link, ec);
      std::filesystem::create_symlink(slavePath_, link, ec);
      if (ec) {
        std::fprintf(stderr, "pxrsim: cannot create link %s: %s\n", options_.ptyLink.c_str(),
                     ec.message().c_str());
        return false;
      }
      // Lets Shutdown remove the link only when this server made it.
      linkCreated_ = true;
    }
    // SimProcess reads the path from this line: it ends at the first blank or newline, before "
    // link ".
    std::printf("pxrsim: serial %s%s%s\n", slavePath_.c_str(),
                options_.ptyLink.empty() ? "" : " link ", options_.ptyLink.c_str());
    return true;
  }

  // The speed the host last set on the slave side; 0 when tcgetattr fails or the speed is not in
  // BaudOf's list.
  uint32_t HostSpeed() const {
    termios tio{};
    if (::tcgetattr(slaveFd_.Get(), &tio) != 0) return 0;
    return BaudOf(cfgetospeed(&tio));
  }

  // Reads at most 1500 bytes; with MSG_TRUNC the return is the datagram's real length, so a longer
  // one shows as n > 1500 and is dropped whole.
  void ReadUdp(uint8_t* buffer) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const ssize_t n =
        ::recvfrom(udpFd_.Get(), buffer, 1500, MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n <= 0 || n > 1500) return;  // oversized datagrams are not frames
    const uint64_t client = (uint64_t{ntohl(peer.sin_addr.s_addr)} << 16) | ntohs(peer.sin_port);
    auto frames = probe_.HandleFrame(buffer, static_cast<int32_t>(n), false, client);
    WriteThrough();
    // UDP replies get no start delay, only each reply's own delayMs.
    Schedule(std::move(frames), false, peer, 0);
    ReportFirmwareStart();
  }

  // A real probe leaves its loader here; the simulator says so (tests and demos look for it)
  // and goes on answering as the loader.
  void ReportFirmwareStart() {
    if (probe_.TakeFirmwareStart()) {
      std::fprintf(stderr, "pxrsim: start-firmware request received\n");
      std::fflush(stderr);
    }
  }

  // One read may hold part of a frame or several frames; the decoder keeps its state across reads.
  void ReadPty(uint8_t* buffer, size_t size) {
    const ssize_t n = ::read(masterFd_.Get(), buffer, size);
    if (n <= 0) return;
    // Bytes sent at another speed than the probe listens at arrive as garbage on a real line.
    if (HostSpeed() != probe_.Speed()) {
      // Resetting also drops any half-decoded frame, so bytes at a matching speed later start a
      // fresh frame.
      decoder_.Reset();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      // Counts every byte since the last complete frame, framing bytes included, to price the
      // request's time on the wire.
      ++rxBytes_;
      const auto r = decoder_.Feed(buffer[i]);
      if (r != FrameDecoder::Result::kFrame) continue;
      const auto& frame = decoder_.Frame();
      // On a paced line, the request needs its wire time before the probe has it all.
      const int64_t requestUs = options_.paceLine ? LineTimeUs(rxBytes_) : 0;
      // The next request's wire time starts counting from here.
      rxBytes_ = 0;
      auto frames =
          probe_.HandleFrame(frame.data(), static_cast<int32_t>(frame.size()), true, kPtyClient);
      WriteThrough();
      Schedule(std::move(frames), true, {}, requestUs);
      ReportFirmwareStart();
    }
  }

  // Wire time at 10 bits per byte and the probe's speed (9600 when it is 0). Example: 20 bytes at
  // 115200 give 20*10*1000000/115200 = 1736 µs.
  int64_t LineTimeUs(int64_t bytes) const {
    const uint32_t baud = probe_.Speed() ? probe_.Speed() : 9600;
    return bytes * 10 * 1000000 / baud;
  }

  // Due times add up: each reply follows the previous one plus its delayMs and, on a paced serial
  // line, its own framed wire time; startUs puts the request's wire time before the first.
  // lineFree_ keeps a new batch behind replies still on the wire. Example: 9600 baud, delay 0, 12
  // framed bytes give now + 12.5 ms.
  void Schedule(std::vector<Outgoing> outs, bool serial, const sockaddr_in& peer, int64_t startUs) {
    auto due = std::chrono::steady_clock::now() + microseconds(startUs);
    if (serial && options_.paceLine && lineFree_ > due) due = lineFree_;
    for (auto& o : outs) {
      due += std::chrono::milliseconds(o.delayMs);
      if (serial && options_.paceLine) {
        // The frame is encoded here only to learn its framed length; WriteSerial encodes it again
        // when sending.
        uint8_t framed[FramedSize(1500)];
        const int32_t bytes =
            EncodeSerialFrame(o.frame.data(), static_cast<int32_t>(o.frame.size()), framed);
        due += microseconds(LineTimeUs(bytes));
        lineFree_ = due;
      }
      // FlushDue only looks at the front, so an entry leaves only after all entries queued before
      // it.
      queue_.push_back({due, serial, std::move(o), peer});
    }
  }

  // Sends every front entry whose time has come, in queue order.
  void FlushDue() {
    const auto now = std::chrono::steady_clock::now();
    while (!queue_.empty() && queue_.front().due <= now) {
      Scheduled s = std::move(queue_.front());
      queue_.pop_front();
      if (s.serial) {
        WriteSerial(s.out);
      } else {
        ::sendto(udpFd_.Get(), s.out.frame.data(), s.out.frame.size(), 0,
                 reinterpret_cast<const sockaddr*>(&s.peer), sizeof s.peer);
      }
    }
  }

  // Frames the reply, optionally spoils its checksum, writes it only if the host line's speed
  // matches, then applies any speed switch.
  void WriteSerial(const Outgoing& o) {
    uint8_t framed[FramedSize(1500)];
    int32_t n = EncodeSerialFrame(o.frame.data(), static_cast<int32_t>(o.frame.size()), framed);
    if (o.corruptChecksum) {
      // Replace the checksum by one that cannot match (and needs no doubling).
      const bool doubled = framed[n - 1] == 0x10 && framed[n - 2] == 0x10;
      if (doubled) --n;
      framed[n - 1] = static_cast<uint8_t>(framed[n - 1] == 0x55 ? 0xAA : 0x55);
    }
    // The host hears it only when its line runs at the probe's speed.
    if (HostSpeed() == probe_.Speed()) {
      // Writes until the frame is done; on a full master it waits up to 1 s for room, then gives
      // up on the rest of the frame.
      for (int32_t done = 0; done < n;) {
        const ssize_t w = ::write(masterFd_.Get(), framed + done, static_cast<size_t>(n - done));
        if (w > 0) {
          done += static_cast<int32_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
          pollfd p{masterFd_.Get(), POLLOUT, 0};
          if (::poll(&p, 1, 1000) <= 0) break;
        } else {
          break;
        }
      }
    }
    // The switch follows this reply even when the host did not hear it, so a reply that announces
    // a new speed still goes out at the old one.
    if (o.switchSpeedAfter) probe_.SetSpeed(o.switchSpeedAfter);
  }

  // Every change reaches the flash file before the reply that reports it goes out.
  void WriteThrough() {
    // TakeFlashChange gives the changed range as offset and count; a failed file write is only
    // reported on stderr and the reply is still sent.
    uint32_t offset = 0, count = 0;
    if (!flashFile_.IsOpen() || !probe_.TakeFlashChange(offset, count)) return;
    if (!flashFile_.Write(probe_.FlashImage(), offset, count)) {
      std::fprintf(stderr, "pxrsim: cannot write %s\n", options_.flashFile.c_str());
    }
  }

  // Runs from the destructor as well, so it also cleans up after a failed Start.
  void Shutdown() {
    udpFd_.Close();
    slaveFd_.Close();
    masterFd_.Close();
    if (linkCreated_) {
      std::error_code ec;
      std::filesystem::remove(options_.ptyLink, ec);
      linkCreated_ = false;
    }
  }

  LinkPeer& probe_;
  const ServerOptions& options_;
  FileDescriptor udpFd_;
  FileDescriptor masterFd_;
  FileDescriptor slaveFd_;
  std::string slavePath_;
  bool linkCreated_ = false;
  FlashFileWriter flashFile_;
  FrameDecoder decoder_;
  // Bytes received since the last complete frame, fed to LineTimeUs.
  int64_t rxBytes_ = 0;
  // When the paced serial line is next free; default-constructed, so at first it lies in the past
  // and adds no wait.
  SteadyTime lineFree_{};
  std::deque<Scheduled> queue_;
};

}  // namespace

// Exit status 1 when the flash file or a transport cannot be opened, else 0 once stop is set or
// poll fails.
int RunServer(LinkPeer& probe, const ServerOptions& options, const std::atomic<bool>& stop) {
  Server server(probe, options);
  if (!server.Start()) return 1;
  server.Run(stop);
  return 0;
}

}  // namespace pxr::sim
