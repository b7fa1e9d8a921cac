// The PXR7 setup document (.gdb): bytes written, the formats read, the string prefixes.
#include <gtest/gtest.h>

#include "frontend/setup_document.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes one length byte and then the characters; the cast keeps only the size's low byte, so this
// matches the document's own encoding only below 255 characters (see StringPrefixesByLength).
Bytes Str(const std::string& s) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(s.size()));
  for (char c : s) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// Joins byte runs in order, so a test can spell out a document field by field.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) {
    for (uint8_t b : p) all.push_back(b);
  }
  return all;
}

TEST(SetupDocumentTest, ANewDocumentIs65Bytes) {
  const Bytes expected = Concat({{0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
                                 Str("0.0.0.0"),
                                 Str("255.255.255.255"),
                                 {0x00},
                                 Str("255.255.255.255"),
                                 Str("255.255.255.255"),
                                 {0x00, 0x00}});
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(EncodeSetupDocument(SetupDocument()), expected);
}

// The format word decides how far the reader goes: formats 0 and 1 stop after the three strings,
// so format 0's trailing subnet and gateway are ignored and the defaults stay; format 2 adds
// subnet and gateway; 3 and any higher value also read the reserved word. A file ending inside a
// field its format needs is kUnexpectedFormat.
TEST(SetupDocumentTest, FormatsTable) {
  const Bytes head = {0x04, 0x00, 0x07, 0x00};  // speed index 4, port index 7
  const Bytes three = Concat({Str("10.0.0.5"), Str("10.0.0.9"), Str("board.cfg")});
  const Bytes two = Concat({Str("255.0.0.0"), Str("10.0.0.1")});
  struct Case {
    const char* name;
    Bytes bytes;
    DocumentResult result;
    std::string subnet, gateway;
    int32_t reserved;
  } cases[] = {
      {"format 1", Concat({{0x01, 0x00}, head, three}), DocumentResult::kOk, "255.255.255.255",
       "255.255.255.255", 0},
      {"format 0 reads like 1", Concat({{0x00, 0x00}, head, three, two}), DocumentResult::kOk,
       "255.255.255.255", "255.255.255.255", 0},
      {"format 2", Concat({{0x02, 0x00}, head, three, two}), DocumentResult::kOk, "255.0.0.0",
       "10.0.0.1", 0},
      {"format 3", Concat({{0x03, 0x00}, head, three, two, {0x34, 0x12}}), DocumentResult::kOk,
       "255.0.0.0", "10.0.0.1", 0x1234},
      {"format 9 reads like 3", Concat({{0x09, 0x00}, head, three, two, {0xFF, 0xFF}}),
       DocumentResult::kOk, "255.0.0.0", "10.0.0.1", 0xFFFF},
      {"format 3 cut in its reserved word", Concat({{0x03, 0x00}, head, three, two, {0x34}}),
       DocumentResult::kUnexpectedFormat, "", "", 0},
      {"format 2 cut in a string", Concat({{0x02, 0x00}, head, three, {0x09, '2', '5'}}),
       DocumentResult::kUnexpectedFormat, "", "", 0},
      {"one byte", {0x03}, DocumentResult::kUnexpectedFormat, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupDocument d;
    ASSERT_EQ(DecodeSetupDocument(c.bytes, d), c.result);
    if (c.result != DocumentResult::kOk) continue;
    EXPECT_EQ(d.speedIndex, 4);
    EXPECT_EQ(d.portIndex, 7);
    EXPECT_EQ(d.pxrIp, "10.0.0.5");
    EXPECT_EQ(d.hostIp, "10.0.0.9");
    EXPECT_EQ(d.configFile, "board.cfg");
    EXPECT_EQ(d.subnetMask, c.subnet);
    EXPECT_EQ(d.gateway, c.gateway);
    EXPECT_EQ(d.reserved, c.reserved);
  }
}

// Zero bytes decode as success and reset every field, overwriting the "changed" probe address;
// comparing encodings checks all fields at once.
TEST(SetupDocumentTest, AnEmptyFileGivesTheDefaults) {
  SetupDocument d;
  d.pxrIp = "changed";
  ASSERT_EQ(DecodeSetupDocument({}, d), DocumentResult::kOk);
  EXPECT_EQ(EncodeSetupDocument(d), EncodeSetupDocument(SetupDocument()));
}

// The prefix grows with the length: below 255 one byte; at 255, 300 and 65533 the byte 0xFF and a
// little-endian 16-bit length (300 = 0x012C gives FF 2C 01); at 65534 and 70000 FF FF FF and a
// 32-bit length (70000 = 0x00011170 gives 70 11 01 00).
TEST(SetupDocumentTest, StringPrefixesByLength) {
  struct Case {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SetupDocument d;
    d.configFile = std::string(c.length, 'c');
    const Bytes bytes = EncodeSetupDocument(d);
    // Format, two indices, two strings, then the configuration file's prefix.
    const size_t at = 6 + 8 + 16;
    // The offset passes the header (6), the default probe address (1 + 7) and host address (1 +
    // 15); the slice is as long as the expected prefix.
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + c.prefix.size()), c.prefix);
    SetupDocument back;
    ASSERT_EQ(DecodeSetupDocument(bytes, back), DocumentResult::kOk);
    EXPECT_EQ(back.configFile, d.configFile);
  }
}

// 0x5AA5 has different high and low bytes, so a swapped byte order would fail the round trip.
TEST(SetupDocumentTest, SixteenBitFieldsAndTheReservedWordRoundTrip) {
  SetupDocument d;
  d.speedIndex = 7;
  d.portIndex = 40;
  d.reserved = 0x5AA5;
  SetupDocument back;
  ASSERT_EQ(DecodeSetupDocument(EncodeSetupDocument(d), back), DocumentResult::kOk);
  EXPECT_EQ(back.speedIndex, 7);
  EXPECT_EQ(back.portIndex, 40);
  EXPECT_EQ(back.reserved, 0x5AA5);
  // An index of -1 (no list entry chosen) is stored as its low 16 bits and read back as 65535.
  d.speedIndex = -1;
  ASSERT_EQ(DecodeSetupDocument(EncodeSetupDocument(d), back), DocumentResult::kOk);
  EXPECT_EQ(back.speedIndex, 65535);
}

// A missing file and a directory both give kCannotOpen; three bytes, format 3 and half a speed
// index, give kUnexpectedFormat.
TEST(SetupDocumentTest, LoadingFiles) {
  test::TempDir dir;
  SetupDocument d;
  EXPECT_EQ(LoadSetupDocument(dir.File("none.gdb"), d), DocumentResult::kCannotOpen);
  EXPECT_EQ(LoadSetupDocument(dir.Path(), d), DocumentResult::kCannotOpen);
  EXPECT_EQ(LoadSetupDocument(dir.Write("cut.gdb", Bytes{0x03, 0x00, 0x01}), d),
            DocumentResult::kUnexpectedFormat);
  SetupDocument saved;
  saved.pxrIp = "10.1.2.3";
  ASSERT_EQ(LoadSetupDocument(dir.Write("ok.gdb", EncodeSetupDocument(saved)), d),
            DocumentResult::kOk);
  EXPECT_EQ(d.pxrIp, "10.1.2.3");
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

TEST(SetupDocumentTest, SixteenBitCharacterStrings) {
  // Format 1 with the probe address in 16-bit characters: FF FEFF, a length, two bytes each.
  const auto file = [](const std::string& wide) {
    // The explicit count keeps the embedded zero bytes a C-string constructor would stop at:
    // format 1, two zero indices and the FF FE FF marker.
    std::string text("\x01\x00\x00\x00\x00\x00\xFF\xFE\xFF", 9);
    text += wide;
    text += std::string(2, '\0');  // host IP and file name: empty
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DocumentResult result;
    std::string pxrIp;
  } cases[] = {
      {"8-bit characters",
       file(std::string("\x03"
                        "1\0.\0\xE9\0",
                        7)),
       DocumentResult::kOk, "1.\xe9"},
      {"an empty string", file(std::string(1, '\0')), DocumentResult::kOk, ""},
      {"a character above 255", file(std::string("\x01\x00\x01", 3)),
       DocumentResult::kUnexpectedFormat, "0.0.0.0"},
      {"cut in a character",
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x02, '1', 0, '2'},
       DocumentResult::kUnexpectedFormat,
       "0.0.0.0"},
      {"a length past the end", file(std::string("\xFF\x00\x10", 3)),
       DocumentResult::kUnexpectedFormat, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupDocument d;
    EXPECT_EQ(DecodeSetupDocument(c.bytes, d), c.result);
    EXPECT_EQ(d.pxrIp, c.pxrIp);
  }
}

// Bytes above 0x7F and control characters decode to the same bytes, and re-encoding gives the
// identical file.
TEST(SetupDocumentTest, EightBitCharactersRoundTripAsBytes) {
  SetupDocument d;
  d.configFile = std::string("\xe9\xff\x80 \x01", 5);
  const std::vector<uint8_t> bytes = EncodeSetupDocument(d);
  SetupDocument back;
  ASSERT_EQ(DecodeSetupDocument(bytes, back), DocumentResult::kOk);
  EXPECT_EQ(back.configFile, d.configFile);
  EXPECT_EQ(EncodeSetupDocument(back), bytes);
}

}  // namespace
}  // namespace pxr
