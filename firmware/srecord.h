// Motorola S-record reading: one line at a time, and blocks of whole records for programming.
//
// ParseSRecordLine: -1 not a valid record, 0 valid but no data, n > 0 data bytes.
// ReadFirmwareBlock: 1..1024 bytes placed, 0 no further data, -4003 a line is not a valid record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "procedure/text_file.h"

namespace pxr {

inline constexpr int32_t kBlockSize = 1024;
inline constexpr int32_t kMaxRecordData = 252;

// 16 x value(hi) + value(lo) from the digit table '0'..'F' (':'..'@' count as 0).
uint8_t HexByte(char hi, char lo);

// Decodes one line (its line feed included). data must hold 256 bytes.
int32_t ParseSRecordLine(std::string_view line, uint32_t& address, uint8_t* data);

// true when the line is a termination record (S7, S8 or S9): the type after the first 'S'.
bool IsTerminationRecord(std::string_view line);

// Reads a firmware file into blocks of consecutive records, carrying the record that did not fit
// over to the next call. One reader per file being read.
class FirmwareReader {
 public:
  static constexpr int32_t kLineBufferSize = 520;  // at most 519 characters a line

  // Forgets a pending record; call before reading a new file.
  void ClearPending() { pendingLength_ = 0; }
  // block must hold 1024 bytes; start receives the block's first address.
  int32_t ReadFirmwareBlock(TextFile& file, uint8_t* block, uint32_t& start);

 private:
  int32_t pendingLength_ = 0;
  uint32_t pendingAddress_ = 0;
  uint8_t pendingData_[256] = {};
  char line_[kLineBufferSize] = {};
};

// The blocks of a firmware file from its current position, read with reader (its pending
// record forgotten first), each handed to visit(start, block, n): block holds kBlockSize bytes,
// n of them data, and visit may pad it. visit returns 0 to go on or a status to stop with.
// Returns 0 at the end of the file, -4003 at a line that is not a valid record, or visit's status.
template <typename Visit>
int32_t ForEachFirmwareBlock(TextFile& file, FirmwareReader& reader, Visit&& visit) {
  uint8_t block[kBlockSize];
  reader.ClearPending();
  for (;;) {
    uint32_t start = 0;
    const int32_t n = reader.ReadFirmwareBlock(file, block, start);
    if (n <= 0) return n;
    if (const int32_t rc = visit(start, block, n); rc != 0) return rc;
  }
}

// The lines of an S-record file from its current position, read into a buffer of LineBuffer
// bytes (a longer line arrives in pieces, whose first fails ParseSRecordLine's length rule), each
// decoded and handed to visit(line, n, address, data): n is ParseSRecordLine's result, data holds
// 256 bytes of which n are the record's (visit may pad them). visit returns true to go on.
// Returns true when every line was visited, false when visit stopped.
template <size_t LineBuffer, typename Visit>
bool ForEachRecordLine(TextFile& file, Visit&& visit) {
  char line[LineBuffer];
  uint8_t data[256];
  int32_t length = 0;
  while ((length = file.ReadLine(line, static_cast<int32_t>(LineBuffer))) > 0) {
    const std::string_view text(line, static_cast<size_t>(length));
    uint32_t address = 0;
    const int32_t n = ParseSRecordLine(text, address, data);
    if (!visit(text, n, address, data)) return false;
  }
  return true;
}

}  // namespace pxr
