// POSIX serial port: termios, raw 8N1, exclusive open (TIOCEXCL and flock), modem lines off.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "os/clock.h"
#include "os/file_descriptor.h"
#include "os/serial_port.h"

namespace pxr {

namespace {

// Maps the accepted line speeds to termios constants. Any other rate, such as 14400, makes
// SetSpeed return false without touching the port.
bool BaudConstant(uint32_t baud, speed_t& out) {
  switch (baud) {
    case 1200:
      out = B1200;
      return true;
    case 2400:
      out = B2400;
      return true;
    case 4800:
      out = B4800;
      return true;
    case 9600:
      out = B9600;
      return true;
    case 19200:
      out = B19200;
      return true;
    case 38400:
      out = B38400;
      return true;
    case 57600:
      out = B57600;
      return true;
    case 115200:
      out = B115200;
      return true;
    case 230400:
      out = B230400;
      return true;
    default:
      return false;
  }
}

// Pseudo-terminals and some USB adapters have no modem lines; that is no reason to fail.
bool UnsupportedByDevice(int error) {
  return error == ENOTTY || error == EINVAL;
}

// Reads go through a 512-byte buffer. ReadByte hands out buffer_[head_] until head_ reaches tail_,
// and then Fill reads again. Open, PurgeInput and Close empty the buffer, so no stale bytes
// survive.
class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override { Close(); }

  bool Open(std::string_view device) override {
    // Opening again first closes the current port, so a failed Open leaves the port closed.
    Close();
    lastDevice_ = std::string(device);
    lastError_ = PortError::kNone;
    // The descriptor stays in a local until every setting succeeds. An early return closes it
    // through its destructor, and fd_ is set only at the end.
    FileDescriptor fd(::open(lastDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) return Fail(errno);
    if (!isatty(fd.Get())) {
      lastError_ = PortError::kNotATerminal;
      return false;
    }
    // flock fails with EWOULDBLOCK when another process holds the lock, and that is reported as
    // busy.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd.Get(), TIOCEXCL) != 0) {
      return Fail(errno == EWOULDBLOCK ? EBUSY : errno);
    }
    termios tio{};
    if (::tcgetattr(fd.Get(), &tio) != 0) return Fail(errno);
    cfmakeraw(&tio);
    // Clears stop bits, parity, size, hardware flow control and hang-up on close before setting 8
    // data bits. CLOCAL ignores the modem status lines.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    // With VMIN and VTIME at zero, read returns at once with whatever is there; all waiting is
    // done by poll in Fill.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd.Get(), TCSANOW, &tio) != 0) return Fail(errno);
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd.Get(), TIOCMBIC, &lines) != 0 && !UnsupportedByDevice(errno)) {
      return Fail(errno);
    }
    fd_ = std::move(fd);
    head_ = tail_ = 0;
    return true;
  }

  bool SetSpeed(uint32_t baud) override {
    speed_t code;
    if (!fd_.IsOpen() || !BaudConstant(baud, code)) return false;
    termios tio{};
    if (::tcgetattr(fd_.Get(), &tio) != 0) return false;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    // TCSADRAIN lets bytes already queued go out at the old speed before the change.
    return ::tcsetattr(fd_.Get(), TCSADRAIN, &tio) == 0;
  }

  int ReadByte(uint8_t& byte, uint32_t waitMs) override {
    if (!fd_.IsOpen()) return -1;
    if (head_ == tail_) {
      const int filled = Fill(waitMs);
      // A 0 or -1 from Fill is passed through, and byte is left untouched.
      if (filled <= 0) return filled;
    }
    byte = buffer_[head_++];
    return 1;
  }

  int32_t Write(const uint8_t* data, int32_t count) override {
    if (!fd_.IsOpen()) return -1;
    // The driver's write timeout: 10 ms per byte plus 100 ms.
    const uint32_t limitMs = 100 + 10 * static_cast<uint32_t>(count);
    const uint32_t start = clock_.TickMs();
    int32_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_.Get(), data + done, static_cast<size_t>(count - done));
      if (n > 0) {
        done += static_cast<int32_t>(n);
        continue;
      }
      // A hard error returns the count written so far, or -1 if nothing was written. EAGAIN and
      // EINTR instead wait for room. For example, 20 bytes give a 300 ms limit.
      if (n < 0 && errno != EAGAIN && errno != EINTR) return done > 0 ? done : -1;
      const uint32_t elapsed = clock_.TickMs() - start;
      // On timeout the partial count is returned, which can be less than count.
      if (elapsed >= limitMs) break;
      pollfd p{fd_.Get(), POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(limitMs - elapsed));
    }
    return done;
  }

  // Nothing is cleared here; this only reports whether the port is still open.
  bool ClearError() override { return fd_.IsOpen(); }

  void PurgeInput() override {
    if (!fd_.IsOpen()) return;
    ::tcflush(fd_.Get(), TCIFLUSH);
    head_ = tail_ = 0;
  }

  void Close() override {
    fd_.Close();
    head_ = tail_ = 0;
  }

  bool IsOpen() const override { return fd_.IsOpen(); }
  PortError LastError() const override { return lastError_; }
  std::string LastDevice() const override { return lastDevice_; }

 private:
  // Maps errno to a PortError and returns false, so callers can write return Fail(errno).
  bool Fail(int error) {
    switch (error) {
      case ENOENT:
      case ENODEV:
      case ENXIO:
        lastError_ = PortError::kNotFound;
        break;
      case EBUSY:
        lastError_ = PortError::kBusy;
        break;
      case EACCES:
      case EPERM:
        lastError_ = PortError::kAccessDenied;
        break;
      case ENOTTY:
        lastError_ = PortError::kNotATerminal;
        break;
      default:
        lastError_ = PortError::kOther;
        break;
    }
    return false;
  }

  // Waits up to waitMs and reads what has arrived. 1 = bytes buffered, 0 = none, -1 = failure.
  int Fill(uint32_t waitMs) {
    pollfd p{fd_.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(waitMs));
    if (ready == 0) return 0;
    // An interrupted poll counts as nothing arrived, not as a failure.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    const ssize_t n = ::read(fd_.Get(), buffer_, sizeof buffer_);
    if (n > 0) {
      head_ = 0;
      tail_ = static_cast<size_t>(n);
      return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // Hang-up or I/O error: a real driver would block for its interval, so do not spin either.
    clock_.SleepMs(waitMs < 10 ? waitMs : 10);
    return -1;
  }

  // Times Write's limit and the pause after a failed read.
  SteadyClock clock_;
  FileDescriptor fd_;
  PortError lastError_ = PortError::kNone;
  std::string lastDevice_;
  uint8_t buffer_[512];
  size_t head_ = 0;
  size_t tail_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSystemSerialPort() {
  return std::make_unique<PosixSerialPort>();
}

}  // namespace pxr
