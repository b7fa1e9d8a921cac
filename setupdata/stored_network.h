// The network configuration a probe has stored: its setup block read back and decoded. The
// block's layout is the same for both models; only its flash address differs (0x6000 in a PXR9,
// 0x01008000 in a PXR7).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pxr {

class FlashAccess;

enum class SetupBlockState {
  kErased,   // every byte 0xFF: nothing stored
  kStored,   // begins with the maker's MAC address prefix 02 9A 4E
  kUnknown,  // neither: not a setup block this system wrote
};

struct StoredNetwork {
  SetupBlockState state = SetupBlockState::kErased;
  std::string macAddress;  // "029A4E123456" from bytes 0-5 (upper-case hex)
  std::string pxrIp;       // dotted "a.b.c.d"; a field never set reads "255.255.255.255"
  std::string subnetMask;
  std::string gateway;
  std::string hostIp;
  std::string configFile;  // up to the NUL, at most 79 characters
};

// Decodes the 104 bytes of a setup block.
StoredNetwork DecodeSetupBlock(const uint8_t* block);

// "a.b.c.d" of a 32-bit address stored big-endian.
std::string FormatIpAddress(uint32_t address);

// Reads the 104-byte block at address and decodes it. 0 or the read's status (out unchanged).
int32_t ReadStoredNetwork(FlashAccess& flash, uint32_t address, StoredNetwork& out);

}  // namespace pxr
