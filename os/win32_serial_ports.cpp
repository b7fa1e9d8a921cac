// Serial ports on Windows: the COM ports the system knows, from the registry's SERIALCOMM map
// (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM: driver device name -> COMn).
#include <windows.h>

#include <algorithm>

#include "os/serial_ports.h"

namespace pxr {

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[256];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    const LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataSize] = 0;
    SerialPortInfo info;
    info.device = reinterpret_cast<const char*>(data);  // "COM3"
    info.description = name;                            // the driver's device, "\Device\Serial0"
    ports.push_back(info);
  }
  RegCloseKey(key);
  std::sort(ports.begin(), ports.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.device < b.device; });
  return ports;
}

bool SerialPortsUseTheMap() {
  return false;
}

}  // namespace pxr
