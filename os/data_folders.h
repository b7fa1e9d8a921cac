// Where the system keeps data shared by programs and the user's configuration, and the
// environment that says so. One implementation per operating system (posix_data_folders.cpp,
// win32_data_folders.cpp, and *_config_folder.cpp); the environment is passed in, so tests name
// temporary folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pxr {

// Reads environment variables; tests give a table instead of the process's environment.
class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  // The variable's value; nothing when it is not set.
  virtual std::optional<std::string> Get(const char* name) const = 0;
};

// The running process's environment.
class ProcessEnvironment final : public EnvironmentSource {
 public:
  std::optional<std::string> Get(const char* name) const override;
};

// The data folders to look in after the program's own, most important first, each followed by
// subfolder and a trailing separator. POSIX: $XDG_DATA_HOME (default ~/.local/share), then each
// of $XDG_DATA_DIRS (default /usr/local/share:/usr/share); relative entries are ignored, as are
// repeats. Windows: none (programs keep their data beside them).
std::vector<std::string> SharedDataFolders(const EnvironmentSource& env,
                                           const std::string& subfolder);

// The user's configuration folder, without a trailing separator. POSIX: $XDG_CONFIG_HOME, else
// ~/.config (posix_config_folder.cpp). Windows: %LOCALAPPDATA%, else %USERPROFILE%
// (win32_config_folder.cpp).
std::string ConfigFolder();

}  // namespace pxr
