// Closing a POSIX file descriptor.
#include <unistd.h>

#include <cerrno>

#include "os/file_descriptor.h"

namespace pxr {

void FileDescriptor::Close() noexcept {
  if (fd_ < 0) return;
  const int saved = errno;
  ::close(std::exchange(fd_, -1));
  errno = saved;
}

}  // namespace pxr
