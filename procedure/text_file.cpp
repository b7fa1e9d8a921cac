/*
 * Reads a file through a 8192-byte buffer whose unread bytes lie between head_ and tail_: PeekRaw
 * refills it, RawByte consumes and counts raw bytes, ReadChar folds CR LF and stops at Ctrl-Z, and
 * ReadLine copies runs of ordinary bytes straight from the buffer. Once a Ctrl-Z sets ended_, only
 * TailIsLineEnds reads further.
 */
#include "procedure/text_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace pxr {

namespace {
constexpr int kCtrlZ = 0x1A;
}

File OpenRegularFile(const std::string& path, uint64_t& size) {
  size = 0;
  if (path.empty()) return File();
  std::error_code ec;
  // The type is checked before opening, so a FIFO or device is never opened; on an error
  // is_regular_file is false.
  if (!std::filesystem::is_regular_file(path, ec)) return File();
  File file = File::Open(path, "rb");
  if (!file) return File();
  const auto length = std::filesystem::file_size(path, ec);
  // A size that cannot be read is reported as 0 while the file stays open.
  size = ec ? 0 : static_cast<uint64_t>(length);
  return file;
}

bool TextFile::Open(const std::string& path) {
  Close();
  file_ = OpenRegularFile(path, length_);
  if (!file_) return false;
  position_ = 0;
  ended_ = false;
  head_ = tail_ = 0;
  return true;
}

void TextFile::Close() {
  file_.Close();
  length_ = position_ = 0;
  head_ = tail_ = 0;
}

int TextFile::PeekRaw() {
  if (head_ == tail_) {
    if (!file_ || ended_) return -1;
    tail_ = std::fread(buffer_, 1, sizeof buffer_, file_.Get());
    head_ = 0;
    if (tail_ == 0) return -1;
  }
  return buffer_[head_];
}

int TextFile::RawByte() {
  const int c = PeekRaw();
  if (c >= 0) {
    ++head_;
    ++position_;
  }
  return c;
}

int TextFile::ReadChar() {
  if (ended_) return -1;
  int c = RawByte();
  if (c == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  // A lone CR is returned as it is; CR LF consumes both raw bytes and returns LF, advancing
  // Position by two.
  if (c == '\r' && PeekRaw() == '\n') c = RawByte();
  return c;
}

bool TextFile::TailIsLineEnds() {
  // true when no Ctrl-Z was seen; otherwise reads the bytes after the Ctrl-Z directly, without CR
  // LF folding.
  if (!ended_) return true;
  for (;;) {
    if (head_ == tail_) {
      if (!file_) return true;
      tail_ = std::fread(buffer_, 1, sizeof buffer_, file_.Get());
      head_ = 0;
      if (tail_ == 0) return true;
    }
    const unsigned char c = buffer_[head_++];
    ++position_;
    if (c != '\r' && c != '\n') return false;
  }
}

int32_t TextFile::ReadLine(char* buffer, int32_t size) {
  int32_t n = 0;
  while (n < size - 1 && !ended_) {
    if (head_ == tail_ && PeekRaw() < 0) break;
    // Copy the run of ordinary characters in one go; CR, LF and Ctrl-Z take the slow path.
    const size_t room = static_cast<size_t>(size - 1 - n);
    // The run is bounded by both the buffered bytes and the room left, so it never reaches the
    // slot kept for the terminating NUL.
    const size_t limit = tail_ - head_ < room ? tail_ - head_ : room;
    size_t run = 0;
    while (run < limit) {
      const unsigned char c = buffer_[head_ + run];
      if (c == '\n' || c == '\r' || c == kCtrlZ) break;
      ++run;
    }
    if (run > 0) {
      std::memcpy(buffer + n, buffer_ + head_, run);
      head_ += run;
      position_ += run;
      n += static_cast<int32_t>(run);
      continue;
    }
    const int c = ReadChar();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (size > 0) buffer[n] = '\0';
  return n;
}

}  // namespace pxr
