// One connection to a PXR9 probe's loader, as every front end uses it: the channel stack (port
// map, clock, serial port, UDP socket, link, loader), the connect attempts with the identity
// read, the firmware files beside the program, what procedures report through, and the clean
// end: on every way out the probe is asked to start its firmware and the link is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "firmware/firmware_files.h"
#include "frontend/profile.h"
#include "link/clock.h"
#include "link/link.h"
#include "link/port_map.h"
#include "loader/loader.h"
#include "procedure/progress.h"

namespace pxr {

class DatagramSocket;
class SerialPort;

struct ConnectOptions {
  static constexpr int kDefaultAttempts = 10;
  int attempts = kDefaultAttempts;
  // Where later attempts go when the first ones failed (empty: nowhere else; PXR9 network only).
  std::string fallbackSpec;
  int fallbackAfterAttempts = 6;
  // A missing or busy port, or a channel text that names nothing, fails at once instead of
  // being tried again.
  bool stopOnUnusableChannel = false;
};

// Called after each failed connect attempt with its number (1-based) and status.
using AttemptObserver = std::function<void(int attempt, int32_t result)>;

// The connect loop of both probe models: up to options.attempts times open(attempt) and, when
// that worked, readIdentity(); close() after each failed attempt. unusable(result) tells when a
// further attempt cannot help. Returns the last status.
template <class Open, class ReadIdentity, class Close, class Unusable>
int32_t RunConnectAttempts(const ConnectOptions& options, Open open, ReadIdentity readIdentity,
                           Close close, Unusable unusable, const AttemptObserver& observer) {
  int32_t result = -1;
  for (int attempt = 1; attempt <= options.attempts; ++attempt) {
    result = open(attempt);
    if (result == 0) result = readIdentity();
    if (result == 0) break;
    close();
    if (observer) observer(attempt, result);
    if (options.stopOnUnusableChannel && unusable(result)) break;
  }
  return result;
}

class ProbeSession {
 public:
  // firmwareDirectory empty: the default places (beside the program, then the data folders).
  ProbeSession(const BuildProfile& profile, StatusLine& status,
               const std::string& firmwareDirectory = {});
  // End().
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // Opens the link and reads the identity, up to options.attempts times; the link is closed
  // after each failed attempt. Returns the last status. On success the session is connected
  // only when the loader reported a version: otherwise the link is closed again (a probe of
  // another model answered).
  int32_t Connect(std::string_view spec, const ConnectOptions& options = {},
                  const AttemptObserver& onFailedAttempt = {});
  bool Connected() const { return connected_; }
  // Reads the identity again on the open link.
  int32_t ReadIdentity();
  const ProbeIdentity& Identity() const { return identity_; }
  std::string MacAddress() const { return MacAddressText(identity_.serialText); }
  // Forgets the loaded version (after a failed update or an erase).
  void ForgetLoadedVersion() { identity_.firmwareVersion = 0; }

  // Asks the probe to start its firmware when the link is open, then closes the link.
  void StartFirmwareAndClose();
  // The session's end: StartFirmwareAndClose, or only the close when told to stay in the loader.
  void End();
  void SetStayInLoader(bool stay) { stayInLoader_ = stay; }

  // The newest firmware file's version over the places (0: none) and its path.
  uint16_t NewestFirmware() const;
  std::string NewestFirmwarePath() const;
  const FirmwareFiles& Files() const { return files_; }

  const BuildProfile& Profile() const { return profile_; }
  PortMap& Ports() { return portMap_; }
  SerialPort& Port() { return *port_; }
  pxr9::Link& GetLink() { return link_; }
  pxr9::Loader& GetLoader() { return loader_; }
  Reporter& Report() { return report_; }

 private:
  const BuildProfile& profile_;
  PortMap portMap_;
  SteadyClock clock_;
  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<DatagramSocket> socket_;
  pxr9::Link link_;
  pxr9::Loader loader_;
  FirmwareFiles files_;
  ProgressState progress_;
  Reporter report_;
  ProbeIdentity identity_;
  bool connected_ = false;
  bool stayInLoader_ = false;
};

}  // namespace pxr
