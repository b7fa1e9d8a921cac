#include "logic/jedec.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "procedure/progress.h"
#include "procedure/text_file.h"
#include "procedure/user_notice.h"

namespace pxr {

namespace {

constexpr int kStx = 0x02;
constexpr int kEtx = 0x03;
constexpr uint32_t kFuseCount = jedec::kRows * jedec::kRowFuses;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The standard fuse checksum: the fuses taken as bytes, fuse 0 the least significant bit of the
// first byte, summed modulo 65536.
uint16_t FuseChecksum(const FuseMap& fuseMap) {
  uint32_t sum = 0;
  uint32_t byte = 0;
  uint32_t fuse = 0;
  for (const std::string& row : fuseMap) {
    for (char c : row) {
      if (c == '1') byte |= 1u << (fuse % 8);
      if (++fuse % 8 == 0) {
        sum += byte;
        byte = 0;
      }
    }
  }
  return static_cast<uint16_t>(sum + byte);
}

// One field's start as read: enough characters to tell a QF or C field and its value.
struct FieldStart {
  char text[16] = {};
  int length = 0;
  bool complete = true;  // the field fitted
};

// Checks a QF or C field against the map; other fields pass.
bool FieldMatches(const FieldStart& field, const FuseMap& fuseMap) {
  std::string_view text(field.text, static_cast<size_t>(field.length));
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.size() >= 2 && text[0] == 'Q' && text[1] == 'F') {
    if (!field.complete || text.size() == 2 || text.size() > 12) return false;
    uint64_t count = 0;
    for (char c : text.substr(2)) {
      if (c < '0' || c > '9') return false;
      count = count * 10 + static_cast<uint64_t>(c - '0');
    }
    return count == kFuseCount;
  }
  if (!text.empty() && text[0] == 'C') {
    if (!field.complete || text.size() < 2 || text.size() > 5) return false;
    uint32_t sum = 0;
    for (char c : text.substr(1)) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      sum = sum * 16 + static_cast<uint32_t>(digit);
    }
    return sum == FuseChecksum(fuseMap);
  }
  return true;
}

// Reads the fields of the file (from the first "*" to the end of transmission) and checks the
// fuse count (QF) and the fuse checksum (C) where the file states them.
bool StatedFieldsMatch(const std::string& fileName, const FuseMap& fuseMap) {
  TextFile file;
  if (!file.Open(fileName)) return false;
  int c = 0;
  // The design specification before the first "*" is free text.
  while ((c = file.ReadChar()) >= 0 && c != '*' && c != kEtx) {
  }
  FieldStart field;
  bool atStart = true;
  while (c == '*') {
    field = FieldStart();
    atStart = true;
    while ((c = file.ReadChar()) >= 0 && c != '*' && c != kEtx) {
      if (atStart && (IsBlank(static_cast<char>(c)) || c == kStx)) continue;
      atStart = false;
      if (field.length < static_cast<int>(sizeof field.text)) {
        field.text[field.length++] = static_cast<char>(c);
      } else {
        field.complete = false;
      }
    }
    if (!FieldMatches(field, fuseMap)) return false;
  }
  return true;
}

}  // namespace

bool ReadJedecFuseMap(const std::string& fileName, FuseMap& fuseMap, StatusLine& status,
                      UserNotice& notice) {
  status.SetStatusText("Logic: Reading JEDEC File ...");
  fuseMap.clear();
  fuseMap.resize(jedec::kRows);
  TextFile file;
  if (!file.Open(fileName)) {
    notice.ShowMessage("Logic: Cannot open JEDEC file!");
    return false;
  }
  char piece[jedec::kPieceSize + 1];
  for (;;) {
    if (file.ReadLine(piece, sizeof piece) == 0) {
      notice.ShowMessage("Logic: Illegal JEDEC file format!");
      return false;
    }
    if (std::strcmp(piece, jedec::kFuseListLine) == 0) break;
  }
  WaitCursor cursor(notice);
  for (std::string& row : fuseMap) {
    row.clear();
    for (int k = 0; k < jedec::kPiecesPerRow; ++k) {
      if (file.ReadLine(piece, sizeof piece) == 0) continue;
      const size_t run = std::strspn(piece, "01");
      row.append(piece, run);
    }
    if (row.size() != static_cast<size_t>(jedec::kRowFuses)) {
      file.Close();
      cursor.End();
      notice.ShowMessage("Illegal JEDEC file format!");
      return false;
    }
  }
  // A fuse count or checksum the file states must match the rows read.
  if (!StatedFieldsMatch(fileName, fuseMap)) {
    file.Close();
    cursor.End();
    notice.ShowMessage("Illegal JEDEC file format!");
    return false;
  }
  return true;
}

}  // namespace pxr
