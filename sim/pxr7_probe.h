// The simulated PXR7 probe: the older loader's messages (15- or 17-byte identity with the logic
// word) on the PXR7 flash, behind the link level of LinkPeer. Serial only.
//
// Flash: 1 MiB at 0x01000000 with the sectors 0x01000000 (32 KiB, boot code and loader,
// protected), 0x01008000 and 0x0100C000 (16 KiB), 0x01010000 (192 KiB) and the three firmware
// sectors 0x01040000, 0x01080000, 0x010C0000 (256 KiB each). The firmware word of the identity is
// 0x1300 + the image's version byte (image byte 17) when the validity marker AA 55 55 AA stands
// at 0x01040000, else 0.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/flash_file.h"
#include "sim/link_peer.h"

namespace pxr::sim {

class Pxr7Flash {
 public:
  static constexpr uint32_t kBase = 0x01000000;
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kProtectedEnd = 0x01008000;
  static constexpr uint32_t kFirmwareStart = 0x01040000;

  Pxr7Flash();
  // Size of the sector that starts at address, or 0.
  static uint32_t SectorSizeAt(uint32_t address);
  bool EraseSector(uint32_t address);
  bool Program(uint32_t address, const uint8_t* data, uint32_t count);
  bool Read(uint32_t address, uint8_t* out, uint32_t count) const;
  bool Poke(uint32_t address, uint8_t value);
  bool Wear(uint32_t address, uint8_t mask);
  uint8_t At(uint32_t address) const { return bytes_[address - kBase]; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  bool Load(const std::string& path, std::string& error);
  // The range changed since the last call (offsets into the image).
  bool TakeChange(uint32_t& offset, uint32_t& count) { return changed_.Take(offset, count); }

 private:
  static bool InRange(uint32_t address, uint32_t count) {
    return address >= kBase && address - kBase < kSize && count <= kSize - (address - kBase);
  }
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<uint32_t, uint8_t>> worn_;
  DirtyRange changed_;
};

// The ispLSI logic device behind the loader's requests 0x69-0x70. Requests other than the mode
// switch are refused outside the logic mode (a two-byte reply: echo, 0x02), as are writes to a
// row index past the last row.
class LogicDevice {
 public:
  static constexpr int kRows = 134;
  static constexpr int kRowFuses = 240;
  static constexpr int kUesBits = 120;

  explicit LogicDevice(const ProbeConfig& config);
  // Handles one logic request; false when the code is not a logic request.
  bool Handle(const uint8_t* payload, int32_t length, std::vector<uint8_t>& reply);
  bool ModeOn() const { return modeOn_; }
  const std::string& Row(int r) const { return rows_[static_cast<size_t>(r)]; }
  const std::string& Ues() const { return ues_; }
  // The version of the UES label last programmed (three digits after "B6001E7"), else the
  // configured one.
  uint16_t Version() const { return version_; }
  int Erases() const { return erases_; }
  int RowWrites() const { return rowWrites_; }
  int RowReads() const { return rowReads_; }

 private:
  const ProbeConfig& config_;
  bool modeOn_ = false;
  std::vector<std::string> rows_;
  std::string ues_;
  uint16_t version_;
  int erases_ = 0;
  int rowWrites_ = 0;
  int rowReads_ = 0;
};

class Pxr7Probe final : public LinkPeer {
 public:
  explicit Pxr7Probe(ProbeConfig config);

  std::vector<uint8_t> HandleRequest(const uint8_t* payload, int32_t length,
                                     uint32_t& busyMs) override;
  bool LoadFlash(const std::string& path, std::string& error) override {
    return flash_.Load(path, error);
  }
  const std::vector<uint8_t>& FlashImage() const override { return flash_.Bytes(); }
  bool TakeFlashChange(uint32_t& offset, uint32_t& count) override {
    return flash_.TakeChange(offset, count);
  }
  bool PokeFlash(uint32_t address, uint8_t value) override { return flash_.Poke(address, value); }
  bool WearFlash(uint32_t address, uint8_t mask) override { return flash_.Wear(address, mask); }

  Pxr7Flash& Flash() { return flash_; }
  uint16_t FirmwareWord() const;
  uint16_t LogicWord() const { return static_cast<uint16_t>(7000 + logic_.Version()); }
  const LogicDevice& Logic() const { return logic_; }

 private:
  bool SendsBusyReplies() const override { return false; }

  Pxr7Flash flash_;
  LogicDevice logic_{config_};
};

}  // namespace pxr::sim
