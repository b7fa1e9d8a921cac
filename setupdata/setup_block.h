// The 104-byte setup block Transmit stores (0x6000 in a PXR9, 0x01008000 in a PXR7), and
// Transmit itself: one write-and-verify for both models, driven by a table per model.
//
// PXR9 results: 0; -4008 the block read back differs; -1205 the probe reported no serial number;
// otherwise the loader status of the failing request, or the configuration store's status.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

// The network configuration Transmit stores: four dotted addresses (any other text stores
// 0xFFFFFFFF) and the configuration file name (up to its first NUL, at most 79 characters).
struct NetworkSetup {
  std::string pxrIp{};
  std::string subnetMask{};
  std::string gateway{};
  std::string hostIp{};
  std::string configFile{};
  bool operator==(const NetworkSetup&) const = default;
};

// The setup block for a probe with the given serial-number text (at least six characters).
SetupBlock BuildSetupBlock(std::string_view serialText, const NetworkSetup& network);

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

class FlashAccess;

// Where a probe model keeps its setup block, and what its Transmit returns on failure.
struct SetupBlockModel {
  uint32_t sector = 0;   // erased before the block is programmed
  uint32_t address = 0;  // where the block is programmed and read back
  // Erased after the setup sector when a configuration store is given.
  std::span<const uint32_t> configurationSectors;
  int32_t noSerial = 0;  // the probe reported no serial number of six characters
  int32_t differs = 0;   // the block read back differs from what was written
};

// Transmit for either model, after its identity read: builds the block for this serial number
// (model.noSerial when it is shorter than six characters, before anything is touched); with a
// store and a host address that is not valid, builds the configuration to be stored; erases the
// setup sector and, with a store, the configuration sectors; programs the block, reads it back
// and compares; then programs the configuration.
int32_t StoreSetupBlock(FlashAccess& flash, const SetupBlockModel& model,
                        std::string_view serialText, const NetworkSetup& network,
                        ConfigurationStore* store);

namespace pxr9 {

// Writes and verifies the setup block. With a configuration store, also erases the stored
// configuration sectors and, when the host address is not valid, stores the configuration.
// Everything to be stored is built before the first erase: a configuration that cannot be
// stored ends Transmit with its status and erases nothing.
int32_t TransmitSetup(Loader& loader, const NetworkSetup& network, ConfigurationStore* store);

}  // namespace pxr9
}  // namespace pxr
