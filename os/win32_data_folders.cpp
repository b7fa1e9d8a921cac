// Data folders on Windows: none; programs there keep their data files beside them.
#include "os/data_folders.h"

namespace pxr {

std::vector<std::string> SharedDataFolders(const EnvironmentSource&, const std::string&) {
  return {};
}

}  // namespace pxr
