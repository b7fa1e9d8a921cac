/*
 * Builds the PXR7 session on SessionBase with a PXR7 link and loader over the shared port and
 * clock, and connects either by device and speed or by list indices.
 */
#include "frontend/pxr7_session.h"

namespace pxr {

Pxr7Session::Pxr7Session(StatusLine& status, const std::string& firmwareDirectory,
                         ProgressState* progress)
    : SessionBase(
          status, firmwareDirectory, progress,
          [](SerialPort& port, Clock& clock) { return pxr7::Link(port, clock); },
          [](pxr7::Link& link, Clock& clock) { return pxr7::Loader(link, clock); }) {}

int32_t Pxr7Session::Connect(std::string_view device, uint32_t speed, const ConnectOptions& options,
                             const AttemptObserver& observer) {
  // The attempt number is ignored: every attempt reopens the same device at the same speed.
  return ConnectWith(
      options, [&](int) { return link_.LinkOpen(device, speed); }, observer);
}

int32_t Pxr7Session::ConnectPort(int portIndex, int speedIndex, const ConnectOptions& options,
                                 const AttemptObserver& observer) {
  return ConnectWith(
      options, [&](int) { return link_.LinkOpenPort(portIndex, speedIndex); }, observer);
}

}  // namespace pxr
