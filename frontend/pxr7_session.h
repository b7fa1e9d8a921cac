// One connection to a PXR7 probe's loader, as every PXR7 front end uses it: the serial stack
// (port map, clock, serial port, PXR7 link and loader), the connect attempts with the identity
// read, the firmware and logic files beside the program, what procedures report through, and
// the clean end: on every way out the probe is asked to start its firmware and the link closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "firmware/firmware_files.h"
#include "frontend/probe_session.h"
#include "link/clock.h"
#include "link/port_map.h"
#include "link/pxr7_link.h"
#include "loader/pxr7_loader.h"
#include "procedure/progress.h"

namespace pxr {

class SerialPort;

class Pxr7Session {
 public:
  static constexpr char kFirmwareBaseName[] = "PX7COPGD";
  static constexpr char kLogicBaseName[] = "COPJED70";
  static constexpr char kLogicBaseNameC[] = "COPJED71";

  // firmwareDirectory empty: the default places (beside the program, then the data folders).
  explicit Pxr7Session(StatusLine& status, const std::string& firmwareDirectory = {});
  // End().
  ~Pxr7Session();
  Pxr7Session(const Pxr7Session&) = delete;
  Pxr7Session& operator=(const Pxr7Session&) = delete;

  // Opens the link on the device at the speed and reads the identity, up to options.attempts
  // times, the link closed after each failed attempt. Connected afterwards only when the loader
  // reported a version. Returns the last status.
  int32_t Connect(std::string_view device, uint32_t speed, const ConnectOptions& options = {},
                  const AttemptObserver& onFailedAttempt = {});
  // The same through the Port and Speed list indices (LinkOpenPort).
  int32_t ConnectPort(int portIndex, int speedIndex, const ConnectOptions& options = {},
                      const AttemptObserver& onFailedAttempt = {});
  bool Connected() const { return connected_; }
  int32_t ReadIdentity();
  const ProbeIdentity& Identity() const { return identity_; }
  std::string MacAddress() const { return MacAddressText(identity_.serialText); }
  void ForgetLoadedVersions() { identity_.firmwareVersion = identity_.logicVersion = 0; }

  void StartFirmwareAndClose();
  // StartFirmwareAndClose, or only the close when told to stay in the loader.
  void End();
  void SetStayInLoader(bool stay) { stayInLoader_ = stay; }

  uint16_t NewestFirmware() const { return files_.FindNewestFirmware(kFirmwareBaseName); }
  uint16_t NewestLogic() const { return files_.FindNewestFirmware(kLogicBaseName); }
  std::string FirmwarePath(uint16_t version) const {
    return files_.FirmwarePath(kFirmwareBaseName, version);
  }
  const FirmwareFiles& Files() const { return files_; }

  PortMap& Ports() { return portMap_; }
  SerialPort& Port() { return *port_; }
  pxr7::Link& GetLink() { return link_; }
  pxr7::Loader& GetLoader() { return loader_; }
  Reporter& Report() { return report_; }

 private:
  template <class Open>
  int32_t ConnectWith(Open open, const ConnectOptions& options, const AttemptObserver& observer);

  PortMap portMap_;
  SteadyClock clock_;
  std::unique_ptr<SerialPort> port_;
  pxr7::Link link_;
  pxr7::Loader loader_;
  FirmwareFiles files_;
  ProgressState progress_;
  Reporter report_;
  ProbeIdentity identity_;
  bool connected_ = false;
  bool stayInLoader_ = false;
};

}  // namespace pxr
