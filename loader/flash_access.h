// The three flash requests both probe models answer alike (read, sector erase, programming),
// behind one interface, so that the procedures that only read, erase and program flash are
// written once for both models. LoaderFlashAccess forwards to either model's loader (both are
// LoaderRequests); nothing allocates.
#pragma once

#include <cstdint>

namespace pxr {

class LoaderRequests;

class FlashAccess {
 public:
  virtual ~FlashAccess() = default;
  virtual int32_t ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) = 0;
  virtual int32_t EraseSector(uint32_t address) = 0;
  virtual int32_t ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) = 0;
};

// A model's loader requests as FlashAccess.
class LoaderFlashAccess final : public FlashAccess {
 public:
  explicit LoaderFlashAccess(LoaderRequests& loader) : loader_(loader) {}
  int32_t ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) override;
  int32_t EraseSector(uint32_t address) override;
  int32_t ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) override;

 private:
  LoaderRequests& loader_;
};

}  // namespace pxr
