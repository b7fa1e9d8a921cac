// The PXR7 setup document (*.gdb): the channel and the network configuration of pxr7setup,
// read by pxr7setup and pxr7tool.
//
// The file: little-endian, front to back, no signature beyond the format number:
//   u16 format (3 written) | u16 speed index | u16 port index | string probe IP |
//   string host IP | string configuration file | format >= 2: string subnet mask, string
//   gateway | format >= 3: u16 reserved word
// A string is a length prefix and that many 8-bit characters: one byte for 0..254; 0xFF and a
// u16 for 255..65533; 0xFF, 0xFFFF and a u32 from 65534 on. The 16-bit fields read back
// zero-extended. The characters are bytes, kept one to one (the programs show them as
// Latin-1). On reading, 0xFF 0xFFFE marks a string of 16-bit characters (its own length prefix,
// then two bytes a character): read when every character is below 256, else the file has an
// unexpected format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pxr {

struct SetupDocument {
  static constexpr uint16_t kFormat = 3;
  int32_t speedIndex = 0;
  int32_t portIndex = 0;
  std::string pxrIp = "0.0.0.0";
  std::string hostIp = "255.255.255.255";
  std::string configFile;
  std::string subnetMask = "255.255.255.255";
  std::string gateway = "255.255.255.255";
  int32_t reserved = 0;
  bool operator==(const SetupDocument&) const = default;
};

enum class DocumentResult { kOk, kCannotOpen, kUnexpectedFormat };

// The file's bytes of a document (format 3).
std::vector<uint8_t> EncodeSetupDocument(const SetupDocument& document);
// Reads a document from the file's bytes into document, which starts from the defaults. Empty
// bytes give the defaults; bytes that end before the format requires: kUnexpectedFormat.
DocumentResult DecodeSetupDocument(const std::vector<uint8_t>& bytes, SetupDocument& document);
// Reads the file (a regular file only).
DocumentResult LoadSetupDocument(const std::string& path, SetupDocument& document);

// The messages of the document's failures.
inline constexpr char kUnexpectedFileFormat[] = "Unexpected file format.";
inline constexpr char kFailedToOpenDocument[] = "Failed to open document.";

}  // namespace pxr
