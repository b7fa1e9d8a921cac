// The user's configuration folder on Windows: %LOCALAPPDATA%.
#include <cstdlib>

#include "os/data_folders.h"

namespace pxr {

std::string ConfigFolder() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local != nullptr && *local != '\0') return local;
  const char* profile = std::getenv("USERPROFILE");
  return profile != nullptr ? std::string(profile) : std::string(".");
}

}  // namespace pxr
