// Owner of an open C stream: closes it exactly once, when the owner goes or on Close, so no
// caller closes a file by hand on each way out.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace pxr {

class File {
 public:
  File() = default;
  // Takes over stream (may be null).
  explicit File(std::FILE* stream) noexcept : stream_(stream) {}
  ~File() { Close(); }
  File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // std::fopen(path, mode); an empty File when it fails.
  static File Open(const std::string& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
  }

  std::FILE* Get() const { return stream_; }
  explicit operator bool() const { return stream_ != nullptr; }
  // Closes the stream now. false when closing reported an error (buffered bytes that did not
  // reach the file); true when there was nothing to close.
  bool Close() noexcept {
    if (stream_ == nullptr) return true;
    return std::fclose(std::exchange(stream_, nullptr)) == 0;
  }

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace pxr
