// Where the per-user settings of the PXR programs are kept: one implementation per operating
// system. On POSIX systems the settings file of QSettings (~/.config/Quellin/Zelvar.conf); on
// Windows the registry key HKEY_CURRENT_USER\Software\Quellin\Zelvar, one subkey per section
// (its name as it stands, "/" included), numbers as REG_DWORD and texts as REG_SZ.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pxr {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool HasSection(std::string_view section) = 0;
  virtual std::optional<int> ReadNumber(std::string_view section, std::string_view key) = 0;
  virtual std::optional<std::string> ReadText(std::string_view section, std::string_view key) = 0;
  virtual void WriteNumber(std::string_view section, std::string_view key, int value) = 0;
  virtual void WriteText(std::string_view section, std::string_view key,
                         std::string_view value) = 0;
  virtual void Remove(std::string_view section, std::string_view key) = 0;
  // Where the settings are kept, for messages.
  virtual std::string Location() = 0;
};

// The settings store of organisation "Quellin", application "Zelvar".
std::unique_ptr<SettingsStore> OpenUserSettings();

}  // namespace pxr
