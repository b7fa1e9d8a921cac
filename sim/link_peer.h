// The link level of a simulated probe loader: pings, the speed change, sequence bits, the
// resend cache, and deterministic fault injection. Each probe model derives from it and carries
// out the loader's requests on its own flash.
//
// Transport-free: a server hands it each received frame and sends the frames it returns, each
// after its delay. The same object serves a UDP socket and a pseudo-terminal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pxr::sim {

struct ProbeConfig {
  std::string serialNumber = "12345678";
  uint16_t loaderVersion = 106;
  int identityLength = 21;  // length of the 0x64 reply (21 for a PXR9)
  uint32_t eraseMs = 0;     // simulated sector erase time (busy reply, then the answer)
  uint32_t programMs = 0;   // simulated programming time
  // Fault injection: 0 = off, N = every Nth new transaction request (or serial reply).
  int dropEvery = 0;
  int busyEvery = 0;
  int staleEvery = 0;
  int corruptEvery = 0;
  int silentAfter = -1;    // stop answering after this many new requests (-1 = never)
  bool silent = false;     // answer nothing at all
  bool helloOnce = false;  // answer the first 0x72 request with 0x72 (the loader restarts)
  uint32_t startSpeed = 9600;
  // Programming requests of more bytes than this are refused (status byte not 0); 0 = no limit.
  uint32_t maxProgramCount = 0;
  // PXR7 only: the logic version (the identity's logic word is 7000 + this) and the logic
  // device's identifier and faults.
  uint16_t logicVersion = 0;
  uint8_t logicId = 19;
  int logicBadProgrammedRow = -1;  // this row's programmed-check read comes back wrong
  int logicBadErasedRow = -1;      // this row's erased-check read comes back wrong
  bool logicBadUes = false;        // the UES reads back wrong
  int logicRowReplyLength = 481;   // length of the row-read reply
};

struct FaultCounters {
  int requests = 0;
  int duplicates = 0;
  int dropped = 0;
  int busy = 0;
  int stale = 0;
  int corrupted = 0;
};

struct Outgoing {
  uint32_t delayMs = 0;           // after the frame that caused it
  std::vector<uint8_t> frame;     // link frame (header + payload)
  bool corruptChecksum = false;   // serial only: send a wrong checksum
  uint32_t switchSpeedAfter = 0;  // serial only: probe speed after this frame went out
};

class LinkPeer {
 public:
  static constexpr uint32_t kSpeeds[] = {9600, 19200, 38400, 57600, 115200};

  explicit LinkPeer(ProbeConfig config);
  virtual ~LinkPeer() = default;

  static constexpr int32_t kMaxReplyPayload = 1498;

  // Handles one received link frame from a client (a UDP peer, the pty); returns the frames to
  // send in order.
  std::vector<Outgoing> HandleFrame(const uint8_t* frame, int32_t length, bool serial,
                                    uint64_t client = 0);
  // Executes one loader request payload and returns the reply payload; busyMs receives how long
  // the loader is busy with it.
  virtual std::vector<uint8_t> HandleRequest(const uint8_t* payload, int32_t length,
                                             uint32_t& busyMs) = 0;

  // The model's flash, for persistence, --plant and --wear: its image, and the range changed
  // since the last call.
  virtual bool LoadFlash(const std::string& path, std::string& error) = 0;
  virtual const std::vector<uint8_t>& FlashImage() const = 0;
  virtual bool TakeFlashChange(uint32_t& offset, uint32_t& count) = 0;
  virtual bool PokeFlash(uint32_t address, uint8_t value) = 0;
  virtual bool WearFlash(uint32_t address, uint8_t mask) = 0;

  const ProbeConfig& Config() const { return config_; }
  const FaultCounters& Counters() const { return counters_; }
  uint32_t Speed() const { return speed_; }
  void SetSpeed(uint32_t baud) { speed_ = baud; }
  void SetSilent(bool silent) { config_.silent = silent; }
  // The faults in force, to change between requests: a fault that goes away, a probe that
  // comes back.
  ProbeConfig& EditConfig() { return config_; }
  bool FirmwareStarted() const { return firmwareStarted_; }
  // True once for each start-firmware request carried out since the last call.
  bool TakeFirmwareStart() {
    const bool started = startPending_;
    startPending_ = false;
    return started;
  }

 protected:
  // Whether the model tells a host about a long request with busy replies (the PXR9 does; the
  // PXR7's host knows none, so its loader simply answers later).
  virtual bool SendsBusyReplies() const = 0;
  // The answer to 0x72, with the helloOnce fault applied.
  std::vector<uint8_t> Hello();
  // The requests both models answer alike: 0x72 (hello), 0x65 (read), 0x67 (erase),
  // 0x68 (program) on a flash with Read, EraseSector and Program, 0x71 (start firmware), and any
  // unknown code (refused).
  template <class Flash>
  std::vector<uint8_t> HandleLoaderRequest(Flash& flash, const uint8_t* p, int32_t length,
                                           uint32_t& busyMs);
  void NoteFirmwareStart() { firmwareStarted_ = startPending_ = true; }

  ProbeConfig config_;

 private:
  static bool Every(int n, int count) { return n > 0 && count % n == 0; }

  FaultCounters counters_;
  uint32_t speed_;
  bool firmwareStarted_ = false;
  bool startPending_ = false;
  bool helloAnswered_ = false;
  struct Resend {
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
  };
  std::map<uint64_t, Resend> resends_;
  int serialReplies_ = 0;
};

// Request fields and reply building, shared by the models.
uint32_t RequestU32(const uint8_t* p);
uint16_t RequestU16(const uint8_t* p);
void AppendU32(std::vector<uint8_t>& v, uint32_t x);

inline constexpr uint8_t kStatusBadAddress = 0x01;
inline constexpr uint8_t kStatusBadRequest = 0x02;

template <class Flash>
std::vector<uint8_t> LinkPeer::HandleLoaderRequest(Flash& flash, const uint8_t* p, int32_t length,
                                                   uint32_t& busyMs) {
  constexpr uint8_t kReadFlash = 0x65, kEraseSector = 0x67, kProgramFlash = 0x68,
                    kStartFirmware = 0x71, kHello = 0x72;
  switch (p[0]) {
    case kHello:
      return Hello();
    case kStartFirmware:
      NoteFirmwareStart();
      return {kStartFirmware, 0};
    case kReadFlash: {
      if (length != 7) return {kReadFlash, kStatusBadRequest};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r(7u + count, 0);
      r[0] = kReadFlash;
      if (!flash.Read(address, r.data() + 7, count)) return {kReadFlash, kStatusBadAddress};
      return r;
    }
    case kEraseSector: {
      if (length != 5) return {kEraseSector, kStatusBadRequest};
      const bool ok = flash.EraseSector(RequestU32(p + 1));
      busyMs = config_.eraseMs;
      return {kEraseSector, ok ? uint8_t{0} : kStatusBadAddress};
    }
    case kProgramFlash: {
      if (length < 7) return {kProgramFlash, kStatusBadRequest, 0, 0, 0, 0};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r{kProgramFlash, 0};
      AppendU32(r, address + count);
      if (length != 7 + count ||
          (config_.maxProgramCount != 0 && count > config_.maxProgramCount)) {
        r[1] = kStatusBadRequest;
      } else if (!flash.Program(address, p + 7, count)) {
        r[1] = kStatusBadAddress;
      }
      busyMs = config_.programMs;
      return r;
    }
    default:
      return {p[0], kStatusBadRequest};
  }
}

}  // namespace pxr::sim
