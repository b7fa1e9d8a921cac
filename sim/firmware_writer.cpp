/*
 * Generates sample files for the simulated probe. BuildSampleImage makes a firmware image whose
 * body is a pseudo-random sequence seeded by the version and whose first 28 bytes carry the header
 * fields. ToSRecords encodes the image as S-record text, and WriteSampleFirmware stores it under
 * the name FirmwareFileName builds. The JEDEC functions do the same for a logic design, deriving
 * fuse rows from the version and appending their checksum. A given version always yields the same
 * bytes.
 */
#include "sim/firmware_writer.h"

#include <cstdio>
#include <fstream>

namespace pxr::sim {

namespace {
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  // Big-endian: 0x00100000 stores 00 10 00 00.
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}
void AppendHex(std::string& s, uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  s.push_back(kDigits[b >> 4]);
  s.push_back(kDigits[b & 15]);
}
std::string Record(char type, const uint8_t* addr, int addrBytes, const uint8_t* data, int n) {
  std::string line = "S";
  line.push_back(type);
  // The count covers the address, the data and the checksum byte itself.
  const uint8_t count = static_cast<uint8_t>(addrBytes + n + 1);
  uint32_t sum = count;
  AppendHex(line, count);
  for (int i = 0; i < addrBytes; ++i) {
    AppendHex(line, addr[i]);
    sum += addr[i];
  }
  for (int i = 0; i < n; ++i) {
    AppendHex(line, data[i]);
    sum += data[i];
  }
  // The checksum is the ones' complement of the low byte of the sum. Example: an S7 end record
  // with address 40 00 00 00 has count 5, sum 0x45 and checksum 0xBA, giving "S70540000000BA".
  AppendHex(line, static_cast<uint8_t>(~sum & 0xFF));
  line.push_back('\n');
  return line;
}
}  // namespace

std::vector<uint8_t> BuildSampleImage(const SampleFirmware& spec) {
  // At least 32 bytes, so the header fields up to byte 27 always fit.
  std::vector<uint8_t> image(spec.imageBytes < 32 ? 32 : spec.imageBytes);
  uint32_t x = 0x9E3779B9u ^ spec.version;
  for (auto& b : image) {
    x = x * 1664525u + 1013904223u;
    // A linear congruential step; the top byte of each state becomes one image byte.
    b = static_cast<uint8_t>(x >> 24);
  }
  Put32(image, 0, 0xFFFFFFFFu);
  Put32(image, 4, spec.flashAddress);
  Put32(image, 8, spec.targetAddress);
  // Size in 32-bit words: 0x10000 bytes store 0x4000.
  Put32(image, 12, static_cast<uint32_t>(image.size() / 4));
  image[16] = spec.family;
  image[17] = static_cast<uint8_t>(spec.version);
  for (int i = 18; i < 26; ++i) image[i] = 0;
  image[26] = static_cast<uint8_t>(spec.kind >> 8);
  image[27] = static_cast<uint8_t>(spec.kind);
  return image;
}

std::string ToSRecords(const std::vector<uint8_t>& data, uint32_t address, int recordBytes,
                       const std::string& headerText, int addressBytes) {
  // Any other width falls back to 4. Data records are then S1, S2 or S3 and end records S9, S8 or
  // S7 for 2, 3 or 4 address bytes.
  if (addressBytes < 2 || addressBytes > 4) addressBytes = 4;
  const char dataType = static_cast<char>('1' + addressBytes - 2);
  const char endType = static_cast<char>('9' - (addressBytes - 2));
  std::string out;
  const uint8_t zero[2] = {0, 0};
  out += Record('0', zero, 2, reinterpret_cast<const uint8_t*>(headerText.data()),
                static_cast<int>(headerText.size() > 250 ? 250 : headerText.size()));
  for (size_t off = 0; off < data.size(); off += recordBytes) {
    // The last record holds what remains: 70 bytes at 32 per record give records of 32, 32 and 6.
    const int n =
        static_cast<int>(data.size() - off < size_t(recordBytes) ? data.size() - off : recordBytes);
    const uint32_t a = address + static_cast<uint32_t>(off);
    const uint8_t addr[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    out += Record(dataType, addr + 4 - addressBytes, addressBytes, data.data() + off, n);
  }
  // The end record holds the low addressBytes bytes of 0x40000000, which is 0 for widths 2 and 3.
  const uint8_t start[4] = {0x40, 0, 0, 0};
  out += Record(endType, start + 4 - addressBytes, addressBytes, nullptr, 0);
  return out;
}

std::string FirmwareFileName(const std::string& base, uint16_t version) {
  char ext[8];
  // version % 1000 keeps three digits: 106 gives ".106", 7 gives ".007".
  std::snprintf(ext, sizeof ext, ".%03u", static_cast<unsigned>(version % 1000));
  return base + ext;
}

std::string WriteSampleFirmware(const std::string& directory, const std::string& base,
                                const SampleFirmware& spec, std::string& error) {
  // An empty directory means the current one.
  const std::string path = (directory.empty() ? std::string(".") : directory) + "/" +
                           FirmwareFileName(base, spec.version);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = path + ": cannot create";
    return {};
  }
  out << ToSRecords(BuildSampleImage(spec), spec.flashAddress, spec.recordBytes,
                    "SAMPLE FIRMWARE FOR PXRSIM ONLY - NOT FOR REAL PROBES");
  if (!out) {
    error = path + ": cannot write";
    return {};
  }
  return path;
}

std::vector<std::string> SampleFuseRows(uint16_t version) {
  // 134 rows of 240 make the 32160 fuses the *QF field declares; the '1' fill is overwritten
  // below.
  std::vector<std::string> rows(134, std::string(240, '1'));
  uint32_t x = 0x15C0FFEEu ^ (uint32_t{version} << 8);
  for (auto& row : rows) {
    for (auto& fuse : row) {
      x = x * 1664525u + 1013904223u;
      // Bit 28 of each state decides one fuse.
      fuse = (x >> 28) & 1 ? '1' : '0';
    }
  }
  return rows;
}

std::string SampleJedecText(uint16_t version) {
  std::string text = "\x02SAMPLE LOGIC DESIGN FOR PXRSIM ONLY - NOT FOR REAL PROBES\n";
  text += "*QP44\n*QF32160\n*G0\n*F0\n*L00000\n";
  // The fuse checksum: the fuses as bytes, fuse 0 the least significant bit of the first byte.
  unsigned checksum = 0;
  unsigned fuse = 0;
  for (const std::string& row : SampleFuseRows(version)) {
    for (size_t at = 0; at < row.size(); at += 60) {
      // Each 240-fuse row becomes four lines of 60.
      text += row.substr(at, 60);
      text += '\n';
    }
    for (char c : row) {
      // Example: fuses 0 and 9 set add 1 and 2, giving a checksum of 3; only the low 16 bits are
      // printed.
      if (c == '1') checksum += 1u << (fuse % 8);
      ++fuse;
    }
  }
  char tail[48];
  // The text ends with the fuse checksum, the '*' terminator, the ETX byte and a fixed "0000".
  std::snprintf(tail, sizeof tail,
                "*C%04X\n*\n\x03"
                "0000\n",
                checksum & 0xFFFF);
  return text + tail;
}

std::string WriteSampleJedec(const std::string& directory, const std::string& base,
                             uint16_t version, std::string& error) {
  const std::string path =
      (directory.empty() ? std::string(".") : directory) + "/" + FirmwareFileName(base, version);
  // A failed open leaves the stream failed, so the single check after writing covers both cases.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << SampleJedecText(version);
  if (!out) {
    error = path + ": cannot write";
    return {};
  }
  return path;
}

}  // namespace pxr::sim
