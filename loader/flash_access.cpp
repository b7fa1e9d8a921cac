#include "loader/flash_access.h"

#include "loader/loader.h"
#include "loader/pxr7_loader.h"

namespace pxr {

int32_t Pxr9FlashAccess::ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) {
  return loader_.LoaderReadFlash(address, count, destination);
}

int32_t Pxr9FlashAccess::EraseSector(uint32_t address) {
  return loader_.LoaderEraseSector(address);
}

int32_t Pxr9FlashAccess::ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) {
  uint32_t value = 0;
  return loader_.LoaderProgramFlash(address, count, data, value);
}

int32_t Pxr7FlashAccess::ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) {
  return loader_.LoaderReadFlash(address, count, destination);
}

int32_t Pxr7FlashAccess::EraseSector(uint32_t address) {
  return loader_.LoaderEraseSector(address);
}

int32_t Pxr7FlashAccess::ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) {
  uint32_t out = 0;
  return loader_.LoaderProgramFlash(address, count, data, out);
}

}  // namespace pxr
