/*
 * Forwards each FlashAccess call unchanged to the model's LoaderRequests and returns the loader's
 * status.
 */
#include "loader/flash_access.h"

#include "loader/loader_requests.h"

namespace pxr {

int32_t LoaderFlashAccess::ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) {
  return loader_.LoaderReadFlash(address, count, destination);
}

int32_t LoaderFlashAccess::EraseSector(uint32_t address) {
  return loader_.LoaderEraseSector(address);
}

int32_t LoaderFlashAccess::ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) {
  // The value LoaderProgramFlash fills is dropped, so callers of ProgramFlash see only the status.
  uint32_t value = 0;
  return loader_.LoaderProgramFlash(address, count, data, value);
}

}  // namespace pxr
