// What a probe's loader says of itself at the identity read, the same shape for both models.
#pragma once

#include <cstdint>
#include <string>

namespace pxr {

struct ProbeIdentity {
  uint16_t loaderVersion = 0;
  // The firmware version relative to the model's firmware word (0: none or unknown).
  uint16_t firmwareVersion = 0;
  // The logic device's version (PXR7 only; 0 for the PXR9).
  uint16_t logicVersion = 0;
  // The serial-number characters, up to the first NUL.
  std::string serialText;
};

// MAC address text: "029A4E" and the first six characters of the serial-number text.
std::string MacAddressText(const std::string& serialText);

}  // namespace pxr
