// libFuzzer target: a PXR9 probe on the serial line that answers with the fuzzer's bytes, under
// what a user runs: connect and identity, firmware update, erase and check, Transmit. No input
// may crash, hang or overrun the host.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "firmware/flash_check.h"
#include "firmware/update.h"
#include "link/link.h"
#include "loader/loader.h"
#include "procedure/progress.h"
#include "setupdata/setup_block.h"
#include "sim/firmware_writer.h"
#include "tests/fuzz/fuzz_probe_port.h"

namespace {

class Quiet final : public pxr::StatusLine {
 public:
  void SetStatusText(std::string_view) override {}
};

int32_t ExpectedLength(const std::vector<uint8_t>& request) {
  if (request.empty()) return 0;
  switch (request[0]) {
    case 0x64:
      return 21;
    case 0x65:
      return request.size() >= 7 ? (request[5] << 8 | request[6]) + 7 : 7;
    case 0x67:
      return 2;
    case 0x68:
      return 6;
    default:
      return 2;
  }
}

// A sample firmware file, written once.
const std::string& FirmwareFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/fuzz-pxr9-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    std::string error;
    pxr::sim::SampleFirmware spec;
    spec.imageBytes = 0x8000;  // 100000 bytes of S-records and more
    const std::string file = pxr::sim::WriteSampleFirmware(made, "PX9PQ3GD", spec, error);
    if (file.empty()) std::abort();
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& firmware = FirmwareFile();
  pxr::fuzz::InputBytes input(data, size);
  pxr::fuzz::FuzzClock clock;
  pxr::fuzz::FuzzSerialPort port(clock, input, ExpectedLength);
  pxr::fuzz::NoSocket socket;
  pxr::pxr9::Link link(port, socket, clock);
  if (link.LinkOpen("COM1 115200") != 0) return 0;
  pxr::pxr9::Loader loader(link, clock, 0x27);
  Quiet quiet;
  pxr::ProgressState progress;
  pxr::Reporter report{quiet, progress};
  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  loader.LoaderReadIdentity(loaderVersion, firmwareVersion, serial);
  pxr::pxr9::UpdateFirmware(loader, report, firmware);
  uint16_t crc = 0;
  pxr::pxr9::EraseAndCheckFlash(loader, report, crc);
  pxr::pxr9::TransmitSetup(loader,
                           {.pxrIp = "10.0.0.5",
                            .subnetMask = "255.255.255.0",
                            .gateway = "10.0.0.1",
                            .hostIp = "10.0.0.2"},
                           nullptr);
  loader.LoaderStartFirmware();
  link.LinkClose();
  return 0;
}
