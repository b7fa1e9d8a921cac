/*
 * Holds one PXR9 loader connection. The constructor wires the serial port, UDP socket, link and
 * loader to one clock, and Connect opens the link and reads the identity. End or the destructor
 * closes the link, first asking the loader to start the firmware unless told to stay in the
 * loader.
 */
#include "frontend/probe_session.h"

#include "link/datagram_socket.h"
#include "link/serial_port.h"
#include "link/status.h"

namespace pxr {

ProbeSession::ProbeSession(const BuildProfile& profile, StatusLine& status,
                           const std::string& firmwareDirectory)
    : profile_(profile),
      port_(MakeSystemSerialPort(portMap_)),
      socket_(MakeSystemDatagramSocket()),
      link_(*port_, *socket_, clock_),
      loader_(link_, clock_, profile.familyCode),
      files_(firmwareDirectory.empty() ? FirmwareFiles() : FirmwareFiles(firmwareDirectory)),
      report_{status, progress_} {}

ProbeSession::~ProbeSession() {
  End();
}

void ProbeSession::End() {
  if (stayInLoader_) {
    link_.LinkClose();
    connected_ = false;
  } else {
    StartFirmwareAndClose();
  }
}

int32_t ProbeSession::Connect(std::string_view spec, const ConnectOptions& options,
                              const AttemptObserver& onFailedAttempt) {
  connected_ = false;
  const int32_t result = RunConnectAttempts(
      options,
      [&](int attempt) {
        const bool fallback =
            !options.fallbackSpec.empty() && attempt > options.fallbackAfterAttempts;
        return link_.LinkOpen(fallback ? std::string_view(options.fallbackSpec) : spec);
      },
      [&] { return ReadIdentity(); }, [&] { link_.LinkClose(); },
      [](int32_t rc) { return rc == status::kSerialConfig || rc == status::kInvalidArgument; },
      onFailedAttempt);
  // A loader version of 0 means no usable loader answered, so the link is closed and connected_
  // stays false even when result is kOk.
  if (result != status::kOk || identity_.loaderVersion == 0) {
    link_.LinkClose();
    return result;
  }
  connected_ = true;
  return result;
}

int32_t ProbeSession::ReadIdentity() {
  return loader_.LoaderReadIdentity(identity_);
}

void ProbeSession::StartFirmwareAndClose() {
  if (link_.IsOpen()) loader_.LoaderStartFirmware();
  link_.LinkClose();
  connected_ = false;
}

uint16_t ProbeSession::NewestFirmware() const {
  return files_.FindNewestFirmware(profile_.firmwareBaseName);
}

std::string ProbeSession::NewestFirmwarePath() const {
  return files_.FirmwarePath(profile_.firmwareBaseName, NewestFirmware());
}

}  // namespace pxr
