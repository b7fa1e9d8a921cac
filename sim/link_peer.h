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

#include "sim/flash_model.h"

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
  int silentAfter = -1;      // stop answering after this many new requests (-1 = never)
  bool silent = false;       // answer nothing at all
  int muteSpeedChanges = 0;  // leave this many speed-change requests unanswered first
  bool helloOnce = false;    // answer the first 0x72 request with 0x72 (the loader restarts)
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
  int pings = 0;  // link-control pings received, answered or not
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
  // flashTable: the model's flash (see FlashModel).
  LinkPeer(ProbeConfig config, const FlashTable& flashTable);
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

  // The model's flash, also for persistence, --plant and --wear: its image, and the range
  // changed since the last call.
  FlashModel& Flash() { return flash_; }
  const FlashModel& Flash() const { return flash_; }
  bool LoadFlash(const std::string& path, std::string& error) { return flash_.Load(path, error); }
  const std::vector<uint8_t>& FlashImage() const { return flash_.Bytes(); }
  bool TakeFlashChange(uint32_t& offset, uint32_t& count) {
    return flash_.TakeChange(offset, count);
  }
  bool PokeFlash(uint32_t address, uint8_t value) { return flash_.Poke(address, value); }
  bool WearFlash(uint32_t address, uint8_t mask) { return flash_.Wear(address, mask); }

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
  // 0x68 (program) on the model's flash, 0x71 (start firmware), and any unknown code (refused).
  std::vector<uint8_t> HandleLoaderRequest(const uint8_t* p, int32_t length, uint32_t& busyMs);
  void NoteFirmwareStart() { firmwareStarted_ = startPending_ = true; }

  ProbeConfig config_;

 private:
  static bool Every(int n, int count) { return n > 0 && count % n == 0; }

  FlashModel flash_;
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

}  // namespace pxr::sim
