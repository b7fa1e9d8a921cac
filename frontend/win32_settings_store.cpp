// The settings store on Windows: HKEY_CURRENT_USER\Software\Quellin\Zelvar\<section>, where the
// dialogs have always kept their values; numbers as REG_DWORD, texts as REG_SZ.
#include <string>

#include "frontend/settings.h"
#include "frontend/settings_store.h"
#include "os/registry.h"

namespace pxr {

namespace {

// Builds the key path below HKEY_CURRENT_USER. For example, section "Probe" gives
// Software\<organization>\<application>\Probe.
std::string KeyPath(std::string_view section) {
  return std::string("Software\\") + kOrganizationName + "\\" + kApplicationName + "\\" +
         std::string(section);
}

class RegistrySettingsStore final : public SettingsStore {
 public:
  bool HasSection(std::string_view section) override {
    return UserRegistryKeyExists(KeyPath(section));
  }
  std::optional<int> ReadNumber(std::string_view section, std::string_view key) override {
    // A missing value gives nullopt, so that callers can fall back to their defaults.
    const auto value = ReadUserRegistryNumber(KeyPath(section), key);
    if (!value) return std::nullopt;
    // Converts the stored DWORD back to int, mirroring WriteNumber's cast to uint32_t.
    return static_cast<int>(*value);
  }
  std::optional<std::string> ReadText(std::string_view section, std::string_view key) override {
    return ReadUserRegistryText(KeyPath(section), key);
  }
  void WriteNumber(std::string_view section, std::string_view key, int value) override {
    // Stores the int's 32 bits as an unsigned registry number.
    WriteUserRegistryNumber(KeyPath(section), key, static_cast<uint32_t>(value));
  }
  void WriteText(std::string_view section, std::string_view key, std::string_view value) override {
    WriteUserRegistryText(KeyPath(section), key, value);
  }
  void Remove(std::string_view section, std::string_view key) override {
    RemoveUserRegistryValue(KeyPath(section), key);
  }
  // Names the application's root key without any section, for showing to the user.
  std::string Location() override {
    return std::string("HKEY_CURRENT_USER\\Software\\") + kOrganizationName + "\\" +
           kApplicationName;
  }
};

}  // namespace

// Every call returns a new store; the store keeps no state, and each call addresses its key by
// path.
std::unique_ptr<SettingsStore> OpenUserSettings() {
  return std::make_unique<RegistrySettingsStore>();
}

}  // namespace pxr
