// One connection to a PXR9 probe's loader, as every PXR9 front end uses it (see
// frontend/session_base.h): the channel is a serial port or the probe's UDP port, named by a
// channel text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/profile.h"
#include "frontend/session_base.h"
#include "link/link.h"
#include "loader/loader.h"
#include "os/datagram_socket.h"

namespace pxr {

namespace detail {
// The UDP socket, made before the session's link that uses it.
struct SocketOwner {
  std::unique_ptr<DatagramSocket> socket = MakeSystemDatagramSocket();
};
}  // namespace detail

class ProbeSession : private detail::SocketOwner, public SessionBase<pxr9::Link, pxr9::Loader> {
 public:
  // firmwareDirectory empty: the default places (beside the program, then the data folders).
  ProbeSession(const BuildProfile& profile, StatusLine& status,
               const std::string& firmwareDirectory = {});

  // Opens the link on the channel text and reads the identity (see SessionBase::ConnectWith).
  int32_t Connect(std::string_view spec, const ConnectOptions& options = {},
                  const AttemptObserver& onFailedAttempt = {});

  // The newest firmware file's version over the places (0: none) and its path.
  uint16_t NewestFirmware() const;
  std::string NewestFirmwarePath() const;

  const BuildProfile& Profile() const { return profile_; }

 private:
  const BuildProfile& profile_;
};

}  // namespace pxr
