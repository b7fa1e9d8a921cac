/*
 * Builds the setup block from the serial text and network setup and stores it through a
 * FlashAccess, a SetupBlockModel choosing sector, address, extra sectors and failure codes per
 * model. StoreSetupBlock prepares any configuration first, then erases, programs, reads back and
 * compares, and programs the configuration last; the PXR9 entry point reads the identity and
 * supplies its table.
 */
#include "setupdata/setup_block.h"

#include <algorithm>

#include "link/byte_order.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "loader/flash_map.h"
#include "loader/loader.h"

namespace pxr {

uint32_t ParseIpAddress(std::string_view text) {
  uint32_t address = 0;
  size_t i = 0;
  for (int part = 1;; ++part) {
    uint32_t value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++digits > 3) return setup::kInvalidAddress;
      value = value * 10 + static_cast<uint32_t>(text[i++] - '0');
    }
    if (value > 255) return setup::kInvalidAddress;
    address = address * 256 + value;
    // Reaching the end is valid only after the fourth part; a dot after it, or any other
    // character, fails: "1.2.3" and "1.2.3.4.5" give 0xFFFFFFFF.
    if (i == text.size()) return part == 4 ? address : setup::kInvalidAddress;
    if (text[i] != '.' || part == 4) return setup::kInvalidAddress;
    ++i;
  }
}

SetupBlock BuildSetupBlock(std::string_view serialText, const NetworkSetup& network) {
  SetupBlock block{};
  block[0] = 0x02;
  block[1] = 0x9A;
  block[2] = 0x4E;
  // Each pair of serial characters becomes one byte, the first as the high digit: "123456" gives
  // 0x12, 0x34, 0x56 in bytes 3 to 5.
  for (int k = 0; k < 3; ++k) {
    const int hi = serialText[2 * k] - '0';
    const int lo = serialText[2 * k + 1] - '0';
    block[3 + k] = static_cast<uint8_t>((16 * hi + lo) & 0xFF);
  }
  block[6] = 0xFF;
  block[7] = 0xFF;
  uint8_t* p = block.data() + 8;
  p = PutU32BE(p, ParseIpAddress(network.pxrIp));
  p = PutU32BE(p, ParseIpAddress(network.subnetMask));
  p = PutU32BE(p, ParseIpAddress(network.gateway));
  PutU32BE(p, ParseIpAddress(network.hostIp));
  // The name stops at its first NUL, as a C string would, and at 79 characters.
  const std::string_view configFile = network.configFile;
  const size_t nul = configFile.find('\0');
  const size_t n = std::min<size_t>(std::min(nul, configFile.size()), setup::kFileNameMax);
  std::copy_n(configFile.begin(), n, block.begin() + setup::kFileNameOffset);
  // The name starts at byte 24, so at most 79 characters plus the NUL end at byte 103, the block's
  // last.
  block[setup::kFileNameOffset + n] = 0;
  return block;
}

int32_t StoreSetupBlock(FlashAccess& flash, const SetupBlockModel& model,
                        std::string_view serialText, const NetworkSetup& network,
                        ConfigurationStore* store) {
  // Without a serial number the MAC address cannot be built.
  if (serialText.size() < 6) return model.noSerial;
  const SetupBlock block = BuildSetupBlock(serialText, network);
  // The configuration is stored only with a store and a host address that does not parse; an empty
  // host address counts as not parsing.
  const bool storeConfiguration = store && ParseIpAddress(network.hostIp) == setup::kInvalidAddress;
  int32_t rc = status::kOk;
  if (storeConfiguration) {
    // Prepared before the first erase, so a configuration that cannot be read ends Transmit with
    // the probe untouched.
    rc = store->PrepareConfiguration(network.configFile);
    if (rc != status::kOk) return rc;
  }
  rc = flash.EraseSector(model.sector);
  if (rc != status::kOk) return rc;
  if (store) {
    for (const uint32_t sector : model.configurationSectors) {
      rc = flash.EraseSector(sector);
      if (rc != status::kOk) return rc;
    }
  }

  rc = flash.ProgramFlash(model.address, setup::kBlockSize, block.data());
  if (rc != status::kOk) return rc;
  SetupBlock readBack{};
  rc = flash.ReadFlash(model.address, setup::kBlockSize, readBack.data());
  if (rc != status::kOk) return rc;
  // A mismatch returns before the configuration is programmed, leaving the configuration sectors
  // erased when a store was given.
  if (readBack != block) return model.differs;

  return storeConfiguration ? store->ProgramConfiguration() : status::kOk;
}

namespace pxr9 {

namespace {

constexpr uint32_t kConfigurationSectors[] = {flash::kConfigurationSector, flash::kRegisterSector};
constexpr SetupBlockModel kSetupBlock{flash::kSetupSector, flash::kSetupSector,
                                      kConfigurationSectors, status::kUnexpectedReply,
                                      status::kIllegalData};

}  // namespace

int32_t TransmitSetup(Loader& loader, const NetworkSetup& network, ConfigurationStore* store) {
  ProbeIdentity identity;
  const int32_t rc = loader.LoaderReadIdentity(identity);
  if (rc != status::kOk) return rc;
  LoaderFlashAccess flash(loader);
  return StoreSetupBlock(flash, kSetupBlock, identity.serialText, network, store);
}

}  // namespace pxr9
}  // namespace pxr
