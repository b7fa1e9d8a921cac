// One connection to a PXR7 probe's loader, as every PXR7 front end uses it (see
// frontend/session_base.h): the channel is a serial port only, and the identity carries the
// logic version beside the loader and firmware versions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/session_base.h"
#include "link/pxr7_link.h"
#include "loader/pxr7_loader.h"
#include "logic/logic_program.h"

namespace pxr {

class Pxr7Session : public SessionBase<pxr7::Link, pxr7::Loader> {
 public:
  static constexpr char kFirmwareBaseName[] = "PX7COPGD";

  // firmwareDirectory empty: the default places (beside the program, then the data folders).
  // progress: the program's progress state, kept for the whole run (null: the session's own).
  explicit Pxr7Session(StatusLine& status, const std::string& firmwareDirectory = {},
                       ProgressState* progress = nullptr);

  // Opens the link on the device at the speed and reads the identity (see
  // SessionBase::ConnectWith).
  int32_t Connect(std::string_view device, uint32_t speed, const ConnectOptions& options = {},
                  const AttemptObserver& onFailedAttempt = {});
  // The same through the Port and Speed list indices (LinkOpenPort).
  int32_t ConnectPort(int portIndex, int speedIndex, const ConnectOptions& options = {},
                      const AttemptObserver& onFailedAttempt = {});

  uint16_t NewestFirmware() const { return files_.FindNewestFirmware(kFirmwareBaseName); }
  uint16_t NewestLogic() const { return files_.FindNewestFirmware(pxr7::kJedecBaseName); }
  std::string FirmwarePath(uint16_t version) const {
    return files_.FirmwarePath(kFirmwareBaseName, version);
  }
};

}  // namespace pxr
