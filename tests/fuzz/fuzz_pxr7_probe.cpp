// libFuzzer target: a PXR7 probe that answers with the fuzzer's bytes, under what a user runs:
// connect and identity, firmware update (plain, with read-back, gathered), erase of flash and logic
// device, Transmit and the logic update. No input may crash, hang or overrun the host.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "link/pxr7_link.h"
#include "loader/pxr7_loader.h"
#include "logic/logic_program.h"
#include "procedure/progress.h"
#include "procedure/user_notice.h"
#include "setupdata/pxr7_setup_block.h"
#include "sim/firmware_writer.h"
#include "tests/fuzz/fuzz_probe_port.h"

namespace {

// Every status text and message is discarded and the wait-cursor calls do nothing, so the
// procedures below run without any output.
class Quiet final : public pxr::StatusLine, public pxr::UserNotice {
 public:
  void SetStatusText(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

// Gives the reply length for a request payload's first byte, which is its code once the port has
// stripped two header bytes. For 0x65 the length is the big-endian count in bytes 5 and 6 plus 7,
// so 0x01 0x00 gives 263, and a shorter request gives 7. Unlisted codes get 2.
int32_t ExpectedLength(const std::vector<uint8_t>& request) {
  if (request.empty()) return 0;
  switch (request[0]) {
    case 0x64:
      return 15;
    case 0x65:
      return request.size() >= 7 ? (request[5] << 8 | request[6]) + 7 : 7;
    case 0x67:
      return 2;
    case 0x68:
      return 6;
    case 0x6A:
      return 2;
    case 0x6B:
      return 481;
    case 0x6D:
      return 121;
    default:
      return 2;
  }
}

// The files an update loads: a small firmware image and a logic design, written once.
const std::string& FileDirectory() {
  // The lambda runs once per process, so every input shares one directory and the files in it.
  // Failing to create them aborts the fuzzer.
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-pxr7-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    std::string error;
    // The image is 256 bytes of 0x5A with the first four set to 0xFF.
    std::vector<uint8_t> image(256, 0x5A);
    for (int i = 0; i < 4; ++i) image[i] = 0xFF;
    const std::string text = pxr::sim::ToSRecords(image, 0x01040000, 32, "FUZZ");
    FILE* f = std::fopen((std::string(made) + "/PX7COPGD.107").c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The JEDEC file is written under COPJED70 and 105; the logic update below asks for 105.
    pxr::sim::WriteSampleJedec(made, "COPJED70", 105, error);
    return std::string(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = FileDirectory();
  pxr::fuzz::InputBytes input(data, size);
  pxr::fuzz::FuzzClock clock;
  pxr::fuzz::FuzzSerialPort port(clock, input, ExpectedLength);
  pxr::pxr7::Link link(port, clock);
  // When the link does not open, nothing else runs for this input.
  if (link.LinkOpen("COM1", 115200) != 0) return 0;
  pxr::pxr7::Loader loader(link, clock);
  Quiet quiet;
  pxr::ProgressState progress;
  pxr::Reporter report{quiet, progress};
  pxr::ProbeIdentity id;
  // The result is not checked. Every later step runs whatever the probe answered, and
  // id.serialText is passed on to the logic update.
  loader.LoaderReadIdentity(id);
  pxr::FirmwareFiles files(dir);
  const std::string firmware = files.FirmwarePath("PX7COPGD", 107);
  // The firmware is updated three times: plain, with read-back into verify, and with gathering on.
  // Each run draws further replies from the input, and a run that fails does not stop the next.
  pxr::pxr7::FlashFirmwareFile(loader, report, firmware);
  pxr::pxr7::FirmwareVerify verify;
  pxr::pxr7::FlashFirmwareFile(loader, report, firmware, &verify);
  pxr::pxr7::FlashOptions gather;
  gather.gather = true;
  pxr::pxr7::FlashOutcome outcome;
  pxr::pxr7::FlashFirmwareFile(loader, report, firmware, gather, &outcome);
  pxr::pxr7::LogicProgrammer logic(loader, report, quiet);
  logic.UpdateLogic(105, id.serialText, files);
  logic.EraseLogicDevice();
  int erased = 0;
  pxr::pxr7::EraseAllFlashSectors(loader, &erased);
  // The same fixed addresses and file name are sent every time, so only the probe's replies vary
  // between inputs.
  pxr::pxr7::WriteSetupBlock(loader, {.pxrIp = "10.0.0.5",
                                      .subnetMask = "255.255.255.0",
                                      .gateway = "10.0.0.1",
                                      .hostIp = "10.0.0.2",
                                      .configFile = "board.cfg"});
  loader.LoaderStartFirmware();
  link.LinkClose();
  return 0;
}
