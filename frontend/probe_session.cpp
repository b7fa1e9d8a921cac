#include "frontend/probe_session.h"

namespace pxr {

ProbeSession::ProbeSession(const BuildProfile& profile, StatusLine& status,
                           const std::string& firmwareDirectory)
    : SessionBase(
          status, firmwareDirectory, nullptr,
          [this](SerialPort& port, Clock& clock) { return pxr9::Link(port, *socket, clock); },
          [&profile](pxr9::Link& link, Clock& clock) {
            return pxr9::Loader(link, clock, profile.familyCode);
          }),
      profile_(profile) {}

int32_t ProbeSession::Connect(std::string_view spec, const ConnectOptions& options,
                              const AttemptObserver& onFailedAttempt) {
  return ConnectWith(
      options,
      [&](int attempt) {
        const bool fallback =
            !options.fallbackSpec.empty() && attempt > options.fallbackAfterAttempts;
        return link_.LinkOpen(fallback ? std::string_view(options.fallbackSpec) : spec);
      },
      onFailedAttempt);
}

uint16_t ProbeSession::NewestFirmware() const {
  return files_.FindNewestFirmware(profile_.firmwareBaseName);
}

std::string ProbeSession::NewestFirmwarePath() const {
  return files_.FirmwarePath(profile_.firmwareBaseName, NewestFirmware());
}

}  // namespace pxr
