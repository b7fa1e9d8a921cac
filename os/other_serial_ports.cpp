// Serial ports on systems without a port listing of their own here: none are listed, and
// COMn names and device paths still work.
#include "os/serial_ports.h"

namespace pxr {

std::vector<SerialPortInfo> ListSerialPorts() {
  return {};
}

bool SerialPortsUseTheMap() {
  return true;
}

}  // namespace pxr
