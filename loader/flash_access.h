// The three flash requests both probe models answer alike (read, sector erase, programming),
// behind one interface, so that the procedures that only read, erase and program flash are
// written once for both models. Each model's adapter forwards to its own loader; nothing
// allocates.
#pragma once

#include <cstdint>

namespace pxr {

namespace pxr9 {
class Loader;
}
namespace pxr7 {
class Loader;
}

class FlashAccess {
 public:
  virtual ~FlashAccess() = default;
  virtual int32_t ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) = 0;
  virtual int32_t EraseSector(uint32_t address) = 0;
  virtual int32_t ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) = 0;
};

// The PXR9's requests.
class Pxr9FlashAccess final : public FlashAccess {
 public:
  explicit Pxr9FlashAccess(pxr9::Loader& loader) : loader_(loader) {}
  int32_t ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) override;
  int32_t EraseSector(uint32_t address) override;
  int32_t ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) override;

 private:
  pxr9::Loader& loader_;
};

// The PXR7's requests.
class Pxr7FlashAccess final : public FlashAccess {
 public:
  explicit Pxr7FlashAccess(pxr7::Loader& loader) : loader_(loader) {}
  int32_t ReadFlash(uint32_t address, uint16_t count, uint8_t* destination) override;
  int32_t EraseSector(uint32_t address) override;
  int32_t ProgramFlash(uint32_t address, uint16_t count, const uint8_t* data) override;

 private:
  pxr7::Loader& loader_;
};

}  // namespace pxr
