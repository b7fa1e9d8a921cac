// Directory of the running executable on Linux, from /proc/self/exe.
#include <filesystem>

#include "os/program_path.h"

namespace pxr {

std::string ProgramDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return "./";
  return exe.parent_path().string() + "/";
}

}  // namespace pxr
