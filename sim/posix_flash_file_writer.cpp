// Writing a simulated flash through to its file (POSIX: pwrite at the changed offsets).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/flash_file.h"

namespace pxr::sim {

// Closes the descriptor only if Open got one.
FlashFileWriter::~FlashFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool FlashFileWriter::Open(const std::string& path, const std::vector<uint8_t>& image,
                           std::string& error) {
  // If the file does not exist it is created with mode 0644; O_CLOEXEC keeps the descriptor out of
  // any child processes.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The whole image is written from offset 0, then the file is cut to the image size, so a longer
  // old file keeps no trailing bytes.
  if (!Write(image, 0, static_cast<uint32_t>(image.size())) ||
      ::ftruncate(fd_, static_cast<off_t>(image.size())) != 0) {
    error = path + ": cannot write";
    return false;
  }
  return true;
}

bool FlashFileWriter::Write(const std::vector<uint8_t>& image, uint32_t offset, uint32_t count) {
  // count > size - offset cannot overflow the way offset + count could, and offset is checked
  // first so the subtraction cannot wrap.
  if (fd_ < 0 || offset > image.size() || count > image.size() - offset) return false;
  // pwrite may write fewer bytes than asked, so the loop carries on from where it stopped. A
  // result of 0 counts as failure, because otherwise the loop would never end.
  for (uint32_t done = 0; done < count;) {
    const ssize_t n = ::pwrite(fd_, image.data() + offset + done, count - done,
                               static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace pxr::sim
