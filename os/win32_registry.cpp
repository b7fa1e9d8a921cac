// The current user's registry on Windows: HKEY_CURRENT_USER, texts converted between UTF-8 and
// the registry's UTF-16.
#include <windows.h>

#include <string>

#include "os/registry.h"

namespace pxr {

namespace {

// A first call with no buffer measures the UTF-16 length, then the text is converted into a string
// of exactly that size; no NUL is stored in it, c_str supplies the terminator.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The same two-call pattern, from UTF-16 back to UTF-8.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// An open key of HKEY_CURRENT_USER, closed when it goes.
class RegistryKey {
 public:
  // With create, the key is opened or made when absent; without it, a missing key fails. On any
  // failure key_ stays null, which every function below tests before using the key.
  RegistryKey(std::string_view keyPath, bool create) {
    const std::wstring path = Wide(keyPath);
    const LONG rc =
        create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                 KEY_READ | KEY_WRITE, nullptr, &key_, nullptr)
               : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
    if (rc != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Copying is refused so the handle is closed exactly once.
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool UserRegistryKeyExists(std::string_view keyPath) {
  // The temporary key is closed at the end of this expression.
  return RegistryKey(keyPath, false).Get() != nullptr;
}

std::optional<uint32_t> ReadUserRegistryNumber(std::string_view keyPath, std::string_view name) {
  RegistryKey k(keyPath, false);
  DWORD type = 0, value = 0, size = sizeof value;
  // A value of another type, or one larger than four bytes, yields nullopt rather than a partial
  // read.
  if (k.Get() == nullptr ||
      RegQueryValueExW(k.Get(), Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<std::string> ReadUserRegistryText(std::string_view keyPath, std::string_view name) {
  RegistryKey k(keyPath, false);
  DWORD type = 0, size = 0;
  const std::wstring wideName = Wide(name);
  if (k.Get() == nullptr ||
      RegQueryValueExW(k.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // One spare character keeps a NUL at the end even when the stored value lacks one; a 10-byte
  // value gives 6 wide characters.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(k.Get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts at the first NUL, dropping the stored terminator and the spare character.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return Narrow(value);
}

bool WriteUserRegistryNumber(std::string_view keyPath, std::string_view name, uint32_t value) {
  // Opened with create, so writing makes the key when it does not exist yet.
  RegistryKey k(keyPath, true);
  const DWORD v = static_cast<DWORD>(value);
  return k.Get() != nullptr &&
         RegSetValueExW(k.Get(), Wide(name).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

bool WriteUserRegistryText(std::string_view keyPath, std::string_view name,
                           std::string_view value) {
  RegistryKey k(keyPath, true);
  const std::wstring v = Wide(value);
  return k.Get() != nullptr &&
         RegSetValueExW(k.Get(), Wide(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void RemoveUserRegistryValue(std::string_view keyPath, std::string_view name) {
  // Opened without create, so removing from a missing key does nothing; the delete's result is
  // ignored.
  RegistryKey k(keyPath, false);
  if (k.Get() != nullptr) RegDeleteValueW(k.Get(), Wide(name).c_str());
}

}  // namespace pxr
