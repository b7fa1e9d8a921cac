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

}  // namespace pxr
