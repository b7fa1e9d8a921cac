// Persistence of a simulated flash: the whole image in one file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pxr::sim {

// Reads the image into bytes (which keeps its size). A missing file leaves bytes as they are
// (a new flash file starts from the factory content); a file of another size is an error.
bool LoadFlashFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Replaces the file with the image.
bool SaveFlashFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace pxr::sim
