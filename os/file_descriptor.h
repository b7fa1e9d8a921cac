// Owner of a POSIX file descriptor (a device, a socket, a pseudo-terminal): closes it exactly
// once, when the owner goes or on Close. POSIX systems only (posix_file_descriptor.cpp); Windows
// code holds handles.
#pragma once

#include <utility>

namespace pxr {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes over fd (may be negative: no descriptor).
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor now (nothing when there is none). errno stays as it was, so the cause
  // of a failure before the close can still be read.
  void Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace pxr
