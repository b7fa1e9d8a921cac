// PXR7 Transmit: the 104-byte setup block of the PXR9 (setupdata/setup_block.h), stored in the
// sector at 0x01008000 and verified; nothing else is stored.
//
// Results: 0; -4008 the block read back differs; -4005 the probe reported no serial number of at
// least six characters (nothing is erased then); otherwise the loader status of the failing
// request.
#pragma once

#include <cstdint>

#include "setupdata/setup_block.h"

namespace pxr::pxr7 {

class Loader;

int32_t WriteSetupBlock(Loader& loader, const NetworkSetup& network);

}  // namespace pxr::pxr7
