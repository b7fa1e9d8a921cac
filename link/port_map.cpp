/*
 * Maps COM port numbers 1 to kPorts to device paths, with defaults in the ttyS, ttyUSB and ttyACM
 * ranges that Override can replace. Resolve turns a COM name into its mapped device and passes
 * other names through unchanged.
 */
#include "link/port_map.h"

namespace pxr {

PortMap::PortMap() {
  // devices_ is indexed directly by port number, starting at 1.
  for (int n = 1; n <= kPorts; ++n) devices_[n] = DefaultDevice(n);
}

std::string PortMap::ComName(int number) {
  return "\\\\.\\COM" + std::to_string(number);
}

std::string PortMap::DefaultDevice(int number) {
  // For example, 1 gives /dev/ttyS0, 5 gives /dev/ttyUSB0 and 13 gives /dev/ttyACM0; numbers above
  // 19 get an empty device.
  if (number >= 1 && number <= 4) return "/dev/ttyS" + std::to_string(number - 1);
  if (number >= 5 && number <= 12) return "/dev/ttyUSB" + std::to_string(number - 5);
  if (number >= 13 && number <= 19) return "/dev/ttyACM" + std::to_string(number - 13);
  return {};
}

const std::string& PortMap::Device(int number) const {
  static const std::string kNone;
  // Out-of-range numbers get a static empty string, so the returned reference stays valid.
  if (number < 1 || number > kPorts) return kNone;
  return devices_[number];
}

bool PortMap::Override(int number, std::string device) {
  if (number < 1 || number > kPorts) return false;
  devices_[number] = std::move(device);
  return true;
}

int PortMap::PortNumber(std::string_view name) {
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  if (name.substr(0, kDevicePrefix.size()) == kDevicePrefix)
    name.remove_prefix(kDevicePrefix.size());
  // Accepts only one or two digits after COM, so "COM123" and "COMx" give 0.
  if (name.size() < 4 || name.size() > 5 || name.substr(0, 3) != "COM") return 0;
  int number = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string PortMap::Resolve(std::string_view name) const {
  const int number = PortNumber(name);
  // Non-COM names and numbers outside 1 to kPorts are returned unchanged.
  if (number >= 1 && number <= kPorts) return devices_[number];
  return std::string(name);
}

}  // namespace pxr
