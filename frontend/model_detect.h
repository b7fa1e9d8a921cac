// Which probe model, and for a PXR9 which firmware family, answers on a channel, found out
// without writing anything to the probe's flash.
//
// On a serial port: the PXR7 open sequence, which also finds a PXR9 loader (the wake-up bytes
// DB DE, then a ping, at the requested speed; failing that the same at 9600, 19200, 38400,
// 57600 and 115200 until a ping is answered; then the speed change to the requested speed and a
// last ping), then the identity requests 0x72 and 0x64, read-only both. A 21-byte identity is a
// PXR9's, a 15- or 17-byte one a PXR7's. The link is closed again; the probe stays in its loader,
// listening at the requested speed, where the next open finds it at its first ping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pxr {

class Clock;
class SerialPort;
namespace pxr9 {
class Link;
}

enum class ProbeModel { kNone, kPxr7, kPxr9 };
// The PXR9's build profile that fits the firmware it reports.
enum class Pxr9Profile { kUnknown, kMpc85xx, kPpc };

struct DetectedProbe {
  int32_t status = 0;  // 0: a loader answered its identity; else the link or loader status
  ProbeModel model = ProbeModel::kNone;
  Pxr9Profile profile = Pxr9Profile::kUnknown;  // a PXR9's; kUnknown also with no firmware
  uint16_t loaderVersion = 0;
  uint16_t firmwareWord = 0;  // high byte the firmware family, low byte its version
  uint16_t logicWord = 0;     // PXR7 only
  std::string serialText;
  uint32_t speed = 0;  // the line speed the probe listens at afterwards (serial)
};

// The profile of a PXR9 firmware word: family 0x27 MPC85xx, 0x13 PPC6xx/7xx; a word of 0 (no
// firmware, or no validity marker) or any other family: unknown.
Pxr9Profile ProfileOfFirmwareWord(uint16_t firmwareWord);

// "pxr7", "pxr9", "pxr9-ppc"; empty for no model or a PXR9 of unknown profile.
std::string_view ModelKey(ProbeModel model, Pxr9Profile profile);

// Classifies the payload of a 0x64 reply (echo byte first). A reply of another length or echo
// gives kNone with status -1205.
DetectedProbe ClassifyIdentityReply(const uint8_t* reply, int32_t length);

// Opens device at speed, finds out the model and closes the port again. A line where nothing
// answered (or a loader that asked to be contacted again) is tried up to attempts times in all;
// a port that cannot be opened only once. About 3.7 s per attempt on a silent line.
DetectedProbe DetectSerialModel(SerialPort& port, Clock& clock, std::string_view device,
                                uint32_t speed, int attempts = 2);

// On an open PXR9 link (network or serial): the identity with the profile of its firmware.
DetectedProbe DetectPxr9Profile(pxr9::Link& link, Clock& clock);

}  // namespace pxr
