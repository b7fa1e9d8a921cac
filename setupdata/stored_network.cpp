/*
 * Decodes a probe's setup block: ReadStoredNetwork fetches kBlockSize bytes from flash, and
 * DecodeSetupBlock turns them into text fields. These are the MAC address as hex, four big-endian
 * addresses in dotted form, and the NUL-ended configuration file name.
 */
#include "setupdata/stored_network.h"

#include <cstdio>

#include "link/byte_order.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "setupdata/setup_block.h"

namespace pxr {

namespace {
constexpr uint8_t kMacPrefix[3] = {0x02, 0x9A, 0x4E};
constexpr int kAddressOffset = 8;
}  // namespace

std::string FormatIpAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                (address >> 8) & 0xFFu, address & 0xFFu);
  return text;
}

StoredNetwork DecodeSetupBlock(const uint8_t* block) {
  StoredNetwork out;
  bool erased = true;
  for (int i = 0; i < setup::kBlockSize; ++i) erased = erased && block[i] == 0xFF;
  // An all-0xFF block returns the default: state kErased and every string empty.
  if (erased) return out;
  // A block without the prefix is still decoded in full, only marked kUnknown.
  out.state = (block[0] == kMacPrefix[0] && block[1] == kMacPrefix[1] && block[2] == kMacPrefix[2])
                  ? SetupBlockState::kStored
                  : SetupBlockState::kUnknown;
  char mac[13];
  std::snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", block[0], block[1], block[2], block[3],
                block[4], block[5]);
  out.macAddress = mac;
  std::string* fields[] = {&out.pxrIp, &out.subnetMask, &out.gateway, &out.hostIp};
  for (int i = 0; i < 4; ++i) {
    uint32_t value = 0;
    // The four addresses lie at offsets 8, 12, 16 and 20.
    GetU32BE(block + kAddressOffset + 4 * i, value);
    *fields[i] = FormatIpAddress(value);
  }
  for (int i = 0; i < setup::kFileNameMax; ++i) {
    const uint8_t c = block[setup::kFileNameOffset + i];
    // Without a NUL, the name takes all kFileNameMax bytes.
    if (c == 0) break;
    out.configFile.push_back(static_cast<char>(c));
  }
  return out;
}

int32_t ReadStoredNetwork(FlashAccess& flash, uint32_t address, StoredNetwork& out) {
  uint8_t block[setup::kBlockSize];
  const int32_t rc = flash.ReadFlash(address, setup::kBlockSize, block);
  if (rc != status::kOk) return rc;
  out = DecodeSetupBlock(block);
  return status::kOk;
}

}  // namespace pxr
