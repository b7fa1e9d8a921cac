// The 104-byte setup block Transmit stores at 0x6000, and Transmit itself.
//
// Results: 0; -4008 the block read back differs; -1205 the probe reported no serial number;
// otherwise the loader status of the failing request, or the configuration store's status.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pxr {

namespace setup {
inline constexpr int kBlockSize = 104;
inline constexpr int kFileNameOffset = 24;
inline constexpr int kFileNameMax = 79;
inline constexpr uint32_t kInvalidAddress = 0xFFFFFFFFu;
}  // namespace setup

using SetupBlock = std::array<uint8_t, setup::kBlockSize>;

// a.b.c.d as 0xaabbccdd; 0xFFFFFFFF for a text that is not exactly four dotted decimal parts.
uint32_t ParseIpAddress(std::string_view text);

// The setup block for a probe with the given serial-number text (at least six characters).
SetupBlock BuildSetupBlock(std::string_view serialText, std::string_view pxrIp,
                           std::string_view subnetMask, std::string_view gateway,
                           std::string_view hostIp, std::string_view configFile);

namespace pxr9 {
class Loader;
}  // namespace pxr9

// Stores the configuration file and its register files in the probe (one build profile only).
class ConfigurationStore {
 public:
  virtual ~ConfigurationStore() = default;
  // Reads the configuration and builds what will be stored, touching nothing in the probe.
  virtual int32_t PrepareConfiguration(const std::string& configurationPath) = 0;
  // Programs what PrepareConfiguration built (into erased sectors).
  virtual int32_t ProgramConfiguration() = 0;
  // The files the last PrepareConfiguration read, with their sizes in bytes.
  virtual std::vector<std::pair<std::string, uint64_t>> PreparedFiles() const { return {}; }
  // Both in one.
  int32_t StoreConfiguration(const std::string& configurationPath) {
    const int32_t rc = PrepareConfiguration(configurationPath);
    return rc != 0 ? rc : ProgramConfiguration();
  }
};

namespace pxr9 {

// Writes and verifies the setup block. With a configuration store, also erases the stored
// configuration sectors and, when the host address is not valid, stores the configuration.
// Everything to be stored is built before the first erase: a configuration that cannot be
// stored ends Transmit with its status and erases nothing.
int32_t TransmitSetup(Loader& loader, std::string_view pxrIp, std::string_view subnetMask,
                      std::string_view gateway, std::string_view hostIp,
                      const std::string& configFile, ConfigurationStore* store);

}  // namespace pxr9
}  // namespace pxr
