#include "setupdata/pxr7_setup_block.h"

#include <string>

#include "link/status.h"
#include "loader/flash_map.h"
#include "loader/pxr7_loader.h"
#include "setupdata/setup_block.h"

namespace pxr::pxr7 {

int32_t WriteSetupBlock(Loader& loader, std::string_view hostIp, std::string_view pxrIp,
                        std::string_view subnetMask, std::string_view gateway,
                        std::string_view configFile) {
  ProbeIdentity identity;
  int32_t rc = loader.LoaderReadIdentity(identity);
  if (rc != status::kOk) return rc;
  // An identity of unexpected length leaves no serial number to build the MAC address from.
  if (identity.serialText.size() < 6) return status::kUnexpectedReply7;

  const SetupBlock block =
      BuildSetupBlock(identity.serialText, pxrIp, subnetMask, gateway, hostIp, configFile);
  rc = loader.LoaderEraseSector(flash::kSetupSector);
  if (rc != status::kOk) return rc;
  uint32_t out = 0;
  rc = loader.LoaderProgramFlash(flash::kSetupSector, setup::kBlockSize, block.data(), out);
  if (rc != status::kOk) return rc;
  SetupBlock readBack{};
  rc = loader.LoaderReadFlash(flash::kSetupSector, setup::kBlockSize, readBack.data());
  if (rc != status::kOk) return rc;
  return readBack == block ? status::kOk : status::kIllegalData;
}

}  // namespace pxr::pxr7
