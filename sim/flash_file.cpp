#include "sim/flash_file.h"

#include <cstdio>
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

bool SaveFlashFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      error = temp + ": cannot write";
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": cannot replace";
    return false;
  }
  return true;
}

}  // namespace pxr::sim
