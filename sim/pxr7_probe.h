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
#include <vector>

#include "sim/flash_model.h"
#include "sim/link_peer.h"

namespace pxr::sim {

// The PXR7's flash (see above).
struct Pxr7Flash {
  static constexpr uint32_t kBase = 0x01000000;
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kProtectedEnd = 0x01008000;
  static constexpr uint32_t kFirmwareStart = 0x01040000;
  static const FlashTable kTable;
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
  uint16_t FirmwareWord() const;
  uint16_t LogicWord() const { return static_cast<uint16_t>(7000 + logic_.Version()); }
  const LogicDevice& Logic() const { return logic_; }

 private:
  bool SendsBusyReplies() const override { return false; }

  LogicDevice logic_{config_};
};

}  // namespace pxr::sim
