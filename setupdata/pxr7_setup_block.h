// PXR7 Transmit: the 104-byte setup block of the PXR9, stored in the sector at 0x01008000 and
// verified; nothing else is stored.
//
// Results: 0; -4008 the block read back differs; -4005 the probe reported no serial number of at
// least six characters (nothing is erased then); otherwise the loader status of the failing
// request.
#pragma once

#include <cstdint>
#include <string_view>

namespace pxr::pxr7 {

class Loader;

int32_t WriteSetupBlock(Loader& loader, std::string_view hostIp, std::string_view pxrIp,
                        std::string_view subnetMask, std::string_view gateway,
                        std::string_view configFile);

}  // namespace pxr::pxr7
