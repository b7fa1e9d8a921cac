// The process's environment variables.
#include <cstdlib>

#include "os/data_folders.h"

namespace pxr {

std::optional<std::string> ProcessEnvironment::Get(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace pxr
