/*
 * Transmit for the PXR7: reads the probe's identity for its serial text, then stores and verifies
 * the setup block through the loader's flash with no configuration store, so only the setup sector
 * is erased.
 */
#include "setupdata/pxr7_setup_block.h"

#include "link/status.h"
#include "loader/flash_access.h"
#include "loader/flash_map.h"
#include "loader/pxr7_loader.h"

namespace pxr::pxr7 {

namespace {

constexpr SetupBlockModel kSetupBlock{
    flash::kSetupSector, flash::kSetupSector, {}, status::kUnexpectedReply7, status::kIllegalData};

}  // namespace

int32_t WriteSetupBlock(Loader& loader, const NetworkSetup& network) {
  ProbeIdentity identity;
  const int32_t rc = loader.LoaderReadIdentity(identity);
  if (rc != status::kOk) return rc;
  LoaderFlashAccess flash(loader);
  return StoreSetupBlock(flash, kSetupBlock, identity.serialText, network, nullptr);
}

}  // namespace pxr::pxr7
