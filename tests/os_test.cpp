// The operating-system layer on this system: the file owners close exactly once, a serial port
// that fails to open leaves no descriptor behind, and the port map reaches the system's port.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "link/port_map.h"
#include "os/file.h"
#include "os/file_descriptor.h"
#include "os/serial_port.h"
#include "support/temp_dir.h"

namespace pxr {
namespace {

bool IsOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// The process's open descriptors.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// A pseudo-terminal pair; the slave's path is a serial device the port can open.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
      slave = ::ptsname(master);
    }
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string slave;
};

TEST(FileTest, ClosesWhenItGoesAndOnClose) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/out.txt";
  {
    File file = File::Open(path, "wb");
    ASSERT_TRUE(file);
    std::fputs("kept", file.Get());
  }
  // The buffered bytes reached the file: the owner closed the stream.
  File in = File::Open(path, "rb");
  ASSERT_TRUE(in);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, in.Get()), 4u);
  EXPECT_STREQ(text, "kept");
  EXPECT_TRUE(in.Close());
  EXPECT_FALSE(in);
  EXPECT_TRUE(in.Close());  // nothing left to close
  EXPECT_FALSE(File::Open(dir.Path() + "/missing", "rb"));
}

TEST(FileTest, MovingHandsOverTheStream) {
  test::TempDir dir;
  File a = File::Open(dir.Write("a.txt", "a"), "rb");
  File b = File::Open(dir.Write("b.txt", "b"), "rb");
  ASSERT_TRUE(a && b);
  std::FILE* stream = a.Get();
  b = std::move(a);  // b's own stream is closed, a's moves over
  EXPECT_FALSE(a);
  EXPECT_EQ(b.Get(), stream);
  const File c(std::move(b));
  EXPECT_FALSE(b);
  EXPECT_EQ(c.Get(), stream);
  EXPECT_EQ(std::fgetc(c.Get()), 'a');
}

TEST(FileDescriptorTest, ClosesOnceAndKeepsErrno) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    FileDescriptor read(ends[0]);
    FileDescriptor write(ends[1]);
    FileDescriptor moved(std::move(write));
    EXPECT_FALSE(write.IsOpen());
    EXPECT_EQ(moved.Get(), ends[1]);
    errno = ENOENT;
    moved.Close();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_FALSE(IsOpenDescriptor(ends[1]));
    EXPECT_TRUE(IsOpenDescriptor(ends[0]));
  }
  EXPECT_FALSE(IsOpenDescriptor(ends[0]));
}

// Each way an open can fail, and what it must leave behind: the cause, and no open descriptor.
struct FailedOpen {
  const char* name;
  PortError error;
};

void PrintTo(const FailedOpen& c, std::ostream* os) {
  *os << c.name;
}

class SerialPortOpenTest : public ::testing::TestWithParam<FailedOpen> {};

TEST_P(SerialPortOpenTest, LeavesNoDescriptorBehind) {
  const FailedOpen& c = GetParam();
  test::TempDir dir;
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  auto holder = MakeSystemSerialPort();
  std::string device;
  if (c.error == PortError::kNotFound) device = dir.Path() + "/no-such-device";
  if (c.error == PortError::kNotATerminal) device = dir.Write("plain", "x");
  if (c.error == PortError::kBusy) {
    device = pty.slave;
    ASSERT_TRUE(holder->Open(device));
  }
  const size_t before = OpenDescriptors();
  auto port = MakeSystemSerialPort();
  EXPECT_FALSE(port->Open(device));
  EXPECT_EQ(port->LastError(), c.error);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(OpenDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Causes, SerialPortOpenTest,
                         ::testing::Values(FailedOpen{"NotFound", PortError::kNotFound},
                                           FailedOpen{"NotATerminal", PortError::kNotATerminal},
                                           FailedOpen{"Busy", PortError::kBusy}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MappedSerialPortTest, ComNamesOpenTheMapsDevice) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortMap map;
  ASSERT_TRUE(map.Override(7, pty.slave));
  for (const char* name : {"COM7", "\\\\.\\COM7"}) {
    auto port = MakeSystemSerialPort(map);
    EXPECT_TRUE(port->Open(name)) << name;
    EXPECT_EQ(port->LastDevice(), pty.slave) << name;
  }
  // The system's port alone takes the name as it stands.
  auto plain = MakeSystemSerialPort();
  EXPECT_FALSE(plain->Open("COM7"));
  EXPECT_EQ(plain->LastDevice(), "COM7");
  EXPECT_EQ(plain->LastError(), PortError::kNotFound);
}

}  // namespace
}  // namespace pxr
