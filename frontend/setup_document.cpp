#include "frontend/setup_document.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "os/file.h"
#include "procedure/text_file.h"

namespace pxr {

namespace {

constexpr uint8_t kLongPrefix = 0xFF;
constexpr uint16_t kHugePrefix = 0xFFFF;
constexpr uint16_t kWideMark = 0xFFFE;  // after 0xFF: a string of 16-bit characters follows

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
  const size_t n = text.size();
  if (n < kLongPrefix) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < kHugePrefix - 1u) {
    out.push_back(kLongPrefix);
    PutU16(out, static_cast<uint32_t>(n));
  } else {
    out.push_back(kLongPrefix);
    PutU16(out, kHugePrefix);
    PutU16(out, static_cast<uint32_t>(n));
    PutU16(out, static_cast<uint32_t>(n >> 16));
  }
  out.insert(out.end(), text.begin(), text.end());
}

// Reads the fields front to back; every read fails once the bytes have run out.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool U8(uint32_t& value) {
    if (position_ >= bytes_.size()) return false;
    value = bytes_[position_++];
    return true;
  }
  bool U16(uint32_t& value) {
    uint32_t lo = 0, hi = 0;
    if (!U8(lo) || !U8(hi)) return false;
    value = lo | (hi << 8);
    return true;
  }
  bool U32(uint32_t& value) {
    uint32_t lo = 0, hi = 0;
    if (!U16(lo) || !U16(hi)) return false;
    value = lo | (hi << 16);
    return true;
  }
  bool String(std::string& text) {
    uint32_t n = 0;
    if (!U8(n)) return false;
    if (n == kLongPrefix) {
      if (!U16(n)) return false;
      if (n == kWideMark) return WideString(text);
      if (n == kHugePrefix && !U32(n)) return false;
    }
    if (n > bytes_.size() - position_) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), n);
    position_ += n;
    return true;
  }

 private:
  // A string in 16-bit characters (little-endian) after its mark: its own length prefix, then
  // the characters. Read when every character fits 8 bits (taken one to one); any other
  // character makes the file one this program cannot hold.
  bool WideString(std::string& text) {
    uint32_t n = 0;
    if (!U8(n)) return false;
    if (n == kLongPrefix) {
      if (!U16(n)) return false;
      if (n == kHugePrefix && !U32(n)) return false;
    }
    if (n > (bytes_.size() - position_) / 2) return false;
    std::string out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = 0;
      U16(c);
      if (c > 0xFF) return false;
      out.push_back(static_cast<char>(c));
    }
    text = std::move(out);
    return true;
  }

 public:
 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeSetupDocument(const SetupDocument& d) {
  std::vector<uint8_t> out;
  PutU16(out, SetupDocument::kFormat);
  PutU16(out, static_cast<uint32_t>(d.speedIndex) & 0xFFFF);
  PutU16(out, static_cast<uint32_t>(d.portIndex) & 0xFFFF);
  PutString(out, d.pxrIp);
  PutString(out, d.hostIp);
  PutString(out, d.configFile);
  PutString(out, d.subnetMask);
  PutString(out, d.gateway);
  PutU16(out, static_cast<uint32_t>(d.reserved) & 0xFFFF);
  return out;
}

DocumentResult DecodeSetupDocument(const std::vector<uint8_t>& bytes, SetupDocument& document) {
  document = SetupDocument();
  if (bytes.empty()) return DocumentResult::kOk;
  Reader in(bytes);
  uint32_t format = 0, speed = 0, port = 0, reserved = 0;
  SetupDocument d;
  bool ok = in.U16(format) && in.U16(speed) && in.U16(port) && in.String(d.pxrIp) &&
            in.String(d.hostIp) && in.String(d.configFile);
  if (ok && format > 1) ok = in.String(d.subnetMask) && in.String(d.gateway);
  if (ok && format > 2) ok = in.U16(reserved);
  if (!ok) return DocumentResult::kUnexpectedFormat;
  d.speedIndex = static_cast<int32_t>(speed);
  d.portIndex = static_cast<int32_t>(port);
  d.reserved = static_cast<int32_t>(reserved);
  document = std::move(d);
  return DocumentResult::kOk;
}

DocumentResult LoadSetupDocument(const std::string& path, SetupDocument& document) {
  document = SetupDocument();
  uint64_t size = 0;
  const File file = OpenRegularFile(path, size);
  if (!file) return DocumentResult::kCannotOpen;
  // The longest document holds five strings of up to 4 GiB each; anything this size is not
  // one the programs wrote, and is read only as far as memory allows.
  if (size > std::numeric_limits<uint32_t>::max()) return DocumentResult::kUnexpectedFormat;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const size_t n = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.Get());
  bytes.resize(n);
  return DecodeSetupDocument(bytes, document);
}

}  // namespace pxr
