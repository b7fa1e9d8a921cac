/*
 * Parses Motorola S-record lines and groups their data into programming blocks. ParseSRecordLine
 * checks one line's length rule and checksum and decodes its address and data.
 * FirmwareReader::ReadFirmwareBlock calls it line by line and joins records whose addresses follow
 * on without a gap into blocks of up to kBlockSize bytes. A record that does not fit is held in
 * the reader and opens the next block.
 */
#include "firmware/srecord.h"

#include <array>
#include <cstring>

#include "link/status.h"
#include "procedure/text_file.h"

namespace pxr {

namespace {

// Digit values by character: '0'-'9' and 'A'-'F' (either case) as hex digits, and every other
// character, the seven between '9' and 'A' among them, as 0 (the checksum rejects nearly every
// line that has them).
constexpr std::array<uint8_t, 256> MakeDigitTable() {
  // Zero-initialised, so every character the loops below leave alone decodes as 0.
  std::array<uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
  return table;
}
constexpr auto kDigitValue = MakeDigitTable();

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int AddressBytes(char type) {
  switch (type) {
    case '1':
      return 2;
    case '2':
      return 3;
    case '3':
      return 4;
    default:
      return 0;
  }
}

}  // namespace

uint8_t HexByte(char hi, char lo) {
  return static_cast<uint8_t>((kDigitValue[static_cast<unsigned char>(hi)] << 4) |
                              kDigitValue[static_cast<unsigned char>(lo)]);
}

int32_t ParseSRecordLine(std::string_view line, uint32_t& address, uint8_t* data) {
  const size_t length = line.size();
  if (length == 0) return -1;
  size_t i = 0;
  while (i < length && Upper(line[i]) != 'S') ++i;
  // Characters before the first 'S' (either case) are skipped, and a line without one is not a
  // record.
  if (i == length) return -1;
  // Type and both count digits must lie inside the line.
  if (i + 3 >= length) return -1;
  const auto hex = [&](size_t at) { return HexByte(line[at], line[at + 1]); };
  const uint32_t count = hex(i + 2);
  // The length must match the count exactly: 'S', the type and two count digits, then 2 x count
  // digits, then one more character for the line end. For example, "S1030000FC" plus a line feed
  // is 11 characters, which is 0 + 5 + 2 x 3.
  if (length != i + 5 + 2 * count) return -1;
  const int addressBytes = AddressBytes(Upper(line[i + 1]));
  // Any other type of the right length counts as valid with no data, and its checksum is not read.
  if (addressBytes == 0) return 0;
  if (count < static_cast<uint32_t>(addressBytes) + 1) return -1;

  size_t at = i + 4;
  // The count, address, data and checksum bytes must add up to 0xFF in their low byte. For
  // example, S1 03 0000 FC gives 3 + 0 + 0 + 0xFC = 0xFF, which is valid with no data.
  uint32_t sum = count;
  uint32_t a = 0;
  for (int k = 0; k < addressBytes; ++k, at += 2) {
    const uint8_t b = hex(at);
    a = (a << 8) | b;
    sum += b;
  }
  // The count is at most 255, so n is at most 252 and fits decoded.
  const int32_t n = static_cast<int32_t>(count) - addressBytes - 1;
  uint8_t decoded[256];
  for (int32_t k = 0; k < n; ++k, at += 2) {
    decoded[k] = hex(at);
    sum += decoded[k];
  }
  sum += hex(at);
  if ((sum & 0xFF) != 0xFF) return -1;
  // A record without data leaves address and data untouched.
  if (n > 0) {
    address = a;
    std::memcpy(data, decoded, static_cast<size_t>(n));
  }
  return n;
}

bool IsTerminationRecord(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && Upper(line[i]) != 'S') ++i;
  if (i + 1 >= line.size()) return false;
  const char type = line[i + 1];
  return type == '7' || type == '8' || type == '9';
}

// Starts with the record held from the last call, if there is one. Records without data are
// skipped. The first data record of an empty block sets start. For example, records of 16 bytes at
// 0x100 and 0x110, then one at 0x200, give a 32-byte block at 0x100 and leave the 0x200 record
// pending. A return of 0 means end of file with nothing pending.
int32_t FirmwareReader::ReadFirmwareBlock(TextFile& file, uint8_t* block, uint32_t& start) {
  int32_t length = 0;
  bool bad = false;
  if (pendingLength_ > 0) {
    std::memcpy(block, pendingData_, static_cast<size_t>(pendingLength_));
    start = pendingAddress_;
    length = pendingLength_;
    pendingLength_ = 0;
  }
  for (;;) {
    const int32_t n = file.ReadLine(line_, kLineBufferSize);
    if (n == 0) break;
    pendingLength_ = ParseSRecordLine(std::string_view(line_, static_cast<size_t>(n)),
                                      pendingAddress_, pendingData_);
    if (pendingLength_ < 0) {
      bad = true;
      break;
    }
    if (pendingLength_ == 0) continue;
    if (length == 0) start = pendingAddress_;
    // A gap or an overflow ends the block and keeps this record pending for the next call.
    if (pendingAddress_ != start + static_cast<uint32_t>(length) ||
        length + pendingLength_ > kBlockSize) {
      break;
    }
    std::memcpy(block + length, pendingData_, static_cast<size_t>(pendingLength_));
    length += pendingLength_;
    pendingLength_ = 0;
  }
  // When a line is bad, the bytes gathered so far are dropped and only the status is returned.
  return bad ? status::kInvalidFirmware : length;
}

}  // namespace pxr
