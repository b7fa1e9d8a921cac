// What the dialogs and the tools share about choosing a channel: the Speed list, the Port list's
// channel texts and the limit of the address fields.
#pragma once

#include <string>
#include <string_view>

namespace pxr {

// The Speed list, index 0..4.
inline constexpr int kSpeeds[] = {9600, 19200, 38400, 57600, 115200};
inline constexpr int kSpeedCount = sizeof kSpeeds / sizeof kSpeeds[0];

// The address fields (probe IP, subnet mask, gateway, host IP) take at most 15 characters.
inline constexpr int kAddressTextLimit = 15;

// The speed of a Speed list index; a list without a valid selection means its first entry.
inline int SpeedOfIndex(int speedIndex) {
  return kSpeeds[speedIndex >= 0 && speedIndex < kSpeedCount ? speedIndex : 0];
}

// The index of a speed in the Speed list, or -1.
inline int IndexOfSpeed(int speed) {
  for (int i = 0; i < kSpeedCount; ++i) {
    if (kSpeeds[i] == speed) return i;
  }
  return -1;
}

// The channel text of a Port list entry: index 0 is NETWORK and the probe's address,
// index n is "\\.\COMn" at the speed of the Speed list index.
inline std::string ChannelText(int portIndex, int speedIndex, std::string_view address) {
  if (portIndex == 0) return "NETWORK " + std::string(address);
  return "\\\\.\\COM" + std::to_string(portIndex) + " " + std::to_string(SpeedOfIndex(speedIndex));
}

}  // namespace pxr
