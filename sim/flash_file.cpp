/*
 * Loads a saved flash image: a file that cannot be opened keeps the given content, and one of a
 * different size is refused.
 */
#include "sim/flash_file.h"

#include <fstream>
#include <iterator>

namespace pxr::sim {

bool LoadFlashFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  if (data.size() != bytes.size()) {
    error = path + ": not a flash image of " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  bytes = std::move(data);
  return true;
}

}  // namespace pxr::sim
