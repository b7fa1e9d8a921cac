// The user's configuration folder on POSIX systems: $XDG_CONFIG_HOME, else ~/.config.
#include <cstdlib>

#include "os/data_folders.h"

namespace pxr {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config";
}

}  // namespace pxr
