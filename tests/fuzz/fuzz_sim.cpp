// libFuzzer target: any bytes from a host, to both simulated probe models, as a serial byte
// stream and as a datagram. Every reply fits a frame and can be framed for the line.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/serial_framing.h"
#include "sim/frame_decoder.h"
#include "sim/probe.h"
#include "sim/pxr7_probe.h"

namespace {

void Send(pxr::sim::LinkPeer& peer, const uint8_t* frame, int32_t length, bool serial) {
  for (const auto& out : peer.HandleFrame(frame, length, serial, serial ? 0 : 1)) {
    if (out.frame.size() > 1500) std::abort();
    uint8_t framed[pxr::FramedSize(1500)];
    pxr::EncodeSerialFrame(out.frame.data(), static_cast<int32_t>(out.frame.size()), framed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One probe of each model for the whole run (their flash is megabytes): state carries over
  // from input to input, as on a probe that a host talks to for long.
  static pxr::sim::Probe pxr9(pxr::sim::ProbeConfig{});
  static pxr::sim::Pxr7Probe pxr7([] {
    pxr::sim::ProbeConfig c;
    c.identityLength = 15;
    return c;
  }());
  for (pxr::sim::LinkPeer* peer :
       {static_cast<pxr::sim::LinkPeer*>(&pxr9), static_cast<pxr::sim::LinkPeer*>(&pxr7)}) {
    if (size <= 1500) Send(*peer, data, static_cast<int32_t>(size), false);
    pxr::sim::FrameDecoder decoder;
    for (size_t i = 0; i < size; ++i) {
      if (decoder.Feed(data[i]) != pxr::sim::FrameDecoder::Result::kFrame) continue;
      const auto& frame = decoder.Frame();
      Send(*peer, frame.data(), static_cast<int32_t>(frame.size()), true);
    }
  }
  return 0;
}
