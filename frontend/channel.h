// What the dialogs and the tools share about choosing a channel: the Port list's channel texts
// (over the Speed list of link/serial_speeds.h) and the limit of the address fields.
#pragma once

#include <string>
#include <string_view>

#include "link/port_map.h"
#include "link/serial_speeds.h"

namespace pxr {

// The address fields (probe IP, subnet mask, gateway, host IP) take at most 15 characters.
inline constexpr int kAddressTextLimit = 15;

// The channel text of a Port list entry: index 0 is NETWORK and the probe's address,
// index n is "\\.\COMn" at the speed of the Speed list index.
inline std::string ChannelText(int portIndex, int speedIndex, std::string_view address) {
  if (portIndex == 0) return "NETWORK " + std::string(address);
  return PortMap::ComName(portIndex) + " " + std::to_string(SerialSpeedOfIndex(speedIndex));
}

}  // namespace pxr
