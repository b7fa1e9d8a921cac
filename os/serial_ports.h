// Serial ports present on this system, for port lists in the tools and the dialogs. One
// implementation per operating system (linux_serial_ports.cpp reads sysfs).
#pragma once

#include <string>
#include <vector>

namespace pxr {

struct SerialPortInfo {
  std::string device;       // /dev/ttyUSB0
  std::string description;  // driver or product name
  std::string usbId;        // VID:PID, empty for non-USB ports
  std::string serialNumber;
};

std::vector<SerialPortInfo> ListSerialPorts();

// True where COMn names go through the port map to device paths; false where COMn are the
// system's own names (Windows), and the map has nothing to do.
bool SerialPortsUseTheMap();

}  // namespace pxr
