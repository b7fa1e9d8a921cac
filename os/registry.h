// The current user's part of the Windows registry (HKEY_CURRENT_USER): values of one key, named
// by its path below HKEY_CURRENT_USER ("Software\\Quellin\\Zelvar\\Setup MPC85xx"). Names and
// texts are UTF-8. Windows only (win32_registry.cpp); other systems keep settings elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pxr {

// True when the key exists.
bool UserRegistryKeyExists(std::string_view keyPath);
// A REG_DWORD value; nothing when the key or the value is missing or of another type.
std::optional<uint32_t> ReadUserRegistryNumber(std::string_view keyPath, std::string_view name);
// A REG_SZ value; nothing when the key or the value is missing or of another type.
std::optional<std::string> ReadUserRegistryText(std::string_view keyPath, std::string_view name);
// Writes a REG_DWORD or REG_SZ value, creating the key. false when the registry refuses.
bool WriteUserRegistryNumber(std::string_view keyPath, std::string_view name, uint32_t value);
bool WriteUserRegistryText(std::string_view keyPath, std::string_view name, std::string_view value);
// Removes a value; a missing key or value is no failure.
void RemoveUserRegistryValue(std::string_view keyPath, std::string_view name);

}  // namespace pxr
