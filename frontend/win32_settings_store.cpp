// The settings store on Windows: HKEY_CURRENT_USER\Software\Quellin\Zelvar\<section>, where the
// dialogs have always kept their values; numbers as REG_DWORD, texts as REG_SZ.
#include <windows.h>

#include <string>

#include "frontend/settings.h"
#include "frontend/settings_store.h"

namespace pxr {

namespace {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

std::wstring KeyPath(std::string_view section) {
  return Wide(std::string("Software\\") + kOrganizationName + "\\" + kApplicationName + "\\" +
              std::string(section));
}

class RegistryKey {
 public:
  RegistryKey(std::string_view section, bool create) {
    const std::wstring path = KeyPath(section);
    const LONG rc =
        create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                 KEY_READ | KEY_WRITE, nullptr, &key_, nullptr)
               : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
    if (rc != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class RegistrySettingsStore final : public SettingsStore {
 public:
  bool HasSection(std::string_view section) override {
    return RegistryKey(section, false).Get() != nullptr;
  }
  std::optional<int> ReadNumber(std::string_view section, std::string_view key) override {
    RegistryKey k(section, false);
    DWORD type = 0, value = 0, size = sizeof value;
    if (k.Get() == nullptr ||
        RegQueryValueExW(k.Get(), Wide(key).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      return std::nullopt;
    }
    return static_cast<int>(value);
  }
  std::optional<std::string> ReadText(std::string_view section, std::string_view key) override {
    RegistryKey k(section, false);
    DWORD type = 0, size = 0;
    const std::wstring name = Wide(key);
    if (k.Get() == nullptr ||
        RegQueryValueExW(k.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(k.Get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return Narrow(value);
  }
  void WriteNumber(std::string_view section, std::string_view key, int value) override {
    RegistryKey k(section, true);
    const DWORD v = static_cast<DWORD>(value);
    if (k.Get() != nullptr) {
      RegSetValueExW(k.Get(), Wide(key).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                     sizeof v);
    }
  }
  void WriteText(std::string_view section, std::string_view key, std::string_view value) override {
    RegistryKey k(section, true);
    const std::wstring v = Wide(value);
    if (k.Get() != nullptr) {
      RegSetValueExW(k.Get(), Wide(key).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(v.c_str()),
                     static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    }
  }
  void Remove(std::string_view section, std::string_view key) override {
    RegistryKey k(section, false);
    if (k.Get() != nullptr) RegDeleteValueW(k.Get(), Wide(key).c_str());
  }
  std::string Location() override {
    return std::string("HKEY_CURRENT_USER\\Software\\") + kOrganizationName + "\\" +
           kApplicationName;
  }
};

}  // namespace

std::unique_ptr<SettingsStore> OpenUserSettings() {
  return std::make_unique<RegistrySettingsStore>();
}

}  // namespace pxr
