// What a connection to a probe's loader is for every front end, whatever the model: the serial
// port and its map, the clock, the model's link and loader, the firmware files beside the
// program, what procedures report through, the connect attempts with the identity read, and the
// clean end: on every way out the probe is asked to start its firmware and the link is closed.
// Each model's session is a thin class over it that says how to open its link and read its
// identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "firmware/firmware_files.h"
#include "frontend/connect_attempts.h"
#include "link/port_map.h"
#include "link/status.h"
#include "loader/identity.h"
#include "os/clock.h"
#include "os/serial_port.h"
#include "procedure/progress.h"

namespace pxr {

// True when a failed connect attempt cannot be helped by another: the channel text names
// nothing, or the serial port itself could not be opened (missing, busy, no permission). A
// probe that did not answer, also not to a speed change, is worth another attempt.
inline bool IsUnusableChannel(int32_t result, const SerialPort& port) {
  return result == status::kInvalidArgument ||
         (result == status::kSerialConfig && port.LastError() != PortError::kNone);
}

template <class LinkType, class LoaderType>
class SessionBase {
 public:
  // End().
  ~SessionBase() { End(); }
  SessionBase(const SessionBase&) = delete;
  SessionBase& operator=(const SessionBase&) = delete;

  bool Connected() const { return connected_; }
  // Reads the identity again on the open link; a failed read leaves the last good one.
  int32_t ReadIdentity() { return loader_.LoaderReadIdentity(identity_); }
  // What the loader said of itself at the last good identity read.
  const ProbeIdentity& Identity() const { return identity_; }
  std::string MacAddress() const { return MacAddressText(identity_.serialText); }
  // Forgets the loaded versions (after a failed update or an erase).
  void ForgetLoadedVersions() { identity_.firmwareVersion = identity_.logicVersion = 0; }

  // Asks the probe to start its firmware when the link is open, then closes the link.
  void StartFirmwareAndClose() {
    if (link_.IsOpen()) loader_.LoaderStartFirmware();
    link_.LinkClose();
    connected_ = false;
  }
  // The session's end: StartFirmwareAndClose, or only the close when told to stay in the loader.
  void End() {
    if (stayInLoader_) {
      link_.LinkClose();
      connected_ = false;
    } else {
      StartFirmwareAndClose();
    }
  }
  void SetStayInLoader(bool stay) { stayInLoader_ = stay; }

  const FirmwareFiles& Files() const { return files_; }
  PortMap& Ports() { return portMap_; }
  SerialPort& Port() { return *port_; }
  LinkType& GetLink() { return link_; }
  LoaderType& GetLoader() { return loader_; }
  Reporter& Report() { return report_; }

 protected:
  // makeLink(port, clock) and makeLoader(link, clock) build the model's link and loader.
  // progress: the program's progress state when it outlives the session (null: the session's).
  template <class MakeLink, class MakeLoader>
  SessionBase(StatusLine& status, const std::string& firmwareDirectory, ProgressState* progress,
              MakeLink makeLink, MakeLoader makeLoader)
      : port_(MakeSystemSerialPort(portMap_)),
        link_(makeLink(*port_, clock_)),
        loader_(makeLoader(link_, clock_)),
        files_(firmwareDirectory.empty() ? FirmwareFiles() : FirmwareFiles(firmwareDirectory)),
        report_{status, progress != nullptr ? *progress : ownProgress_} {}

  // The connect loop: open(attempt) and the identity read up to options.attempts times, the
  // link closed after each failed attempt. Connected afterwards only when the loader reported a
  // version (otherwise a probe of another model answered, and the link is closed again).
  template <class Open>
  int32_t ConnectWith(const ConnectOptions& options, Open open, const AttemptObserver& observer) {
    connected_ = false;
    const int32_t result = RunConnectAttempts(
        options, open, [&] { return ReadIdentity(); }, [&] { link_.LinkClose(); },
        [&](int32_t rc) { return IsUnusableChannel(rc, *port_); }, observer);
    if (result != status::kOk || identity_.loaderVersion == 0) {
      link_.LinkClose();
      return result;
    }
    connected_ = true;
    return result;
  }

  PortMap portMap_;
  SteadyClock clock_;
  std::unique_ptr<SerialPort> port_;
  LinkType link_;
  LoaderType loader_;
  FirmwareFiles files_;
  ProgressState ownProgress_;
  Reporter report_;
  ProbeIdentity identity_;

 private:
  bool connected_ = false;
  bool stayInLoader_ = false;
};

}  // namespace pxr
