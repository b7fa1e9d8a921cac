// The serial speeds of the probes' loaders, slowest first: the dialogs' Speed list (index 0..4),
// the handshake's search order, the tools' --speed values and the simulated probe's choices.
#pragma once

#include <cstdint>

namespace pxr {

inline constexpr uint32_t kSerialSpeeds[] = {9600, 19200, 38400, 57600, 115200};
inline constexpr int kSerialSpeedCount = sizeof kSerialSpeeds / sizeof kSerialSpeeds[0];

// The speed of a Speed list index; an index outside the list means its first entry.
constexpr uint32_t SerialSpeedOfIndex(int index) {
  return kSerialSpeeds[index >= 0 && index < kSerialSpeedCount ? index : 0];
}

// The index of a speed in the list, or -1.
constexpr int IndexOfSerialSpeed(uint32_t speed) {
  for (int i = 0; i < kSerialSpeedCount; ++i) {
    if (kSerialSpeeds[i] == speed) return i;
  }
  return -1;
}

}  // namespace pxr
