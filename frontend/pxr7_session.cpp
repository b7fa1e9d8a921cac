#include "frontend/pxr7_session.h"

#include "link/serial_port.h"
#include "link/status.h"

namespace pxr {

Pxr7Session::Pxr7Session(StatusLine& status, const std::string& firmwareDirectory)
    : port_(MakeSystemSerialPort(portMap_)),
      link_(*port_, clock_),
      loader_(link_, clock_),
      files_(firmwareDirectory.empty() ? FirmwareFiles() : FirmwareFiles(firmwareDirectory)),
      report_{status, progress_} {}

Pxr7Session::~Pxr7Session() {
  End();
}

template <class Open>
int32_t Pxr7Session::ConnectWith(Open open, const ConnectOptions& options,
                                 const AttemptObserver& observer) {
  connected_ = false;
  const int32_t result = RunConnectAttempts(
      options, [&](int) { return open(); }, [&] { return ReadIdentity(); },
      [&] { link_.LinkClose(); },
      // A port that could not be opened at all (missing, busy, no permission) stays so.
      [&](int32_t rc) {
        return rc == status::kSerialConfig && port_->LastError() != PortError::kNone;
      },
      observer);
  if (result != status::kOk || identity_.loaderVersion == 0) {
    link_.LinkClose();
    return result;
  }
  connected_ = true;
  return result;
}

int32_t Pxr7Session::Connect(std::string_view device, uint32_t speed, const ConnectOptions& options,
                             const AttemptObserver& observer) {
  return ConnectWith([&] { return link_.LinkOpen(device, speed); }, options, observer);
}

int32_t Pxr7Session::ConnectPort(int portIndex, int speedIndex, const ConnectOptions& options,
                                 const AttemptObserver& observer) {
  return ConnectWith([&] { return link_.LinkOpenPort(portIndex, speedIndex); }, options, observer);
}

int32_t Pxr7Session::ReadIdentity() {
  return loader_.LoaderReadIdentity(identity_);
}

void Pxr7Session::StartFirmwareAndClose() {
  if (link_.IsOpen()) loader_.LoaderStartFirmware();
  link_.LinkClose();
  connected_ = false;
}

void Pxr7Session::End() {
  if (stayInLoader_) {
    link_.LinkClose();
    connected_ = false;
  } else {
    StartFirmwareAndClose();
  }
}

}  // namespace pxr
