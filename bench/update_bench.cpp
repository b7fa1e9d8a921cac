// Firmware update throughput against pxrsim, and the floor a bare UDP client reaches with the
// same requests.
//
//   update_bench udp [IMAGE_BYTES]     update over UDP loopback, then the raw ping-pong floor
//   update_bench pty [IMAGE_BYTES]     update over a paced pseudo-terminal at 115200 baud
//   update_bench pxr7gather [IMAGE_BYTES]  PXR7 update with gathered requests against the
//                                      record-by-record wire time of the same image
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "firmware/update.h"
#include "link/clock.h"
#include "link/datagram_socket.h"
#include "link/link.h"
#include "link/port_map.h"
#include "link/pxr7_link.h"
#include "link/serial_framing.h"
#include "link/serial_port.h"
#include "loader/loader.h"
#include "loader/pxr7_loader.h"
#include "logic/logic_program.h"
#include "procedure/user_notice.h"
#include "sim/firmware_writer.h"
#include "sim/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system CPU time in seconds; the difference of two calls is the client's CPU cost
// of a run.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Keeps a copy of each sent frame for RawFloor to replay. It counts sent and received frames at
// their serially framed size, so framedBytes is what the exchange takes on a serial line even over
// UDP.
struct Recorder final : pxr::LinkObserver {
  std::vector<std::vector<uint8_t>> sent;
  uint64_t framedBytes = 0;
  bool serial = false;
  void OnFrameSent(const uint8_t* f, int32_t n) override {
    sent.emplace_back(f, f + n);
    Count(f, n);
  }
  void OnFrameReceived(const uint8_t* f, int32_t n) override { Count(f, n); }
  void Count(const uint8_t* f, int32_t n) {
    // Room for a frame of up to 1500 bytes after serial framing.
    uint8_t out[pxr::FramedSize(1500)];
    framedBytes += static_cast<uint64_t>(pxr::EncodeSerialFrame(f, n, out));
  }
};

// Discards status texts, so the bench prints only its own lines.
struct Status final : pxr::StatusLine {
  void SetStatusText(std::string_view) override {}
};

// One timed run: its final status, wall and CPU seconds, and the frames if recorded.
struct Result {
  int32_t status = 0;
  double wall = 0, cpu = 0;
  Recorder recorder;
};

// Opens a PXR9 link from spec (network or serial device text) and times UpdateFirmware. If the
// open fails, it returns that status with wall and cpu still 0.
Result RunUpdate(const std::string& spec, const std::string& file, bool record) {
  pxr::PortMap map;
  auto port = pxr::MakeSystemSerialPort(map);
  auto socket = pxr::MakeSystemDatagramSocket();
  pxr::SteadyClock clock;
  pxr::pxr9::Link link(*port, *socket, clock);
  Result r;
  if ((r.status = link.LinkOpen(spec)) != 0) return r;
  // Recording starts only after the link is open.
  if (record) link.SetObserver(&r.recorder);
  pxr::pxr9::Loader loader(link, clock, 0x27);
  Status status;
  pxr::ProgressState progress;
  pxr::Reporter report{status, progress};
  // Timing starts after the link and loader are set up, so only the update itself is measured.
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  r.status = pxr::pxr9::UpdateFirmware(loader, report, file);
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = CpuSeconds() - cpu0;
  // The recorder is detached before LinkClose, so nothing the close does reaches it.
  link.SetObserver(nullptr);
  link.LinkClose();
  return r;
}

// A job on a PXR7 link over a pty at 115200, timed, with the frames recorded. job gets the
// loader and what procedures report through and returns 0 on success.
template <class Job>
Result RunOnPxr7(const std::string& device, Job job) {
  pxr::PortMap map;
  auto port = pxr::MakeSystemSerialPort(map);
  pxr::SteadyClock clock;
  pxr::pxr7::Link link(*port, clock);
  Result r;
  // Opens at 115200, the baud rate PrintWireRatio computes the wire time with.
  if ((r.status = link.LinkOpen(device, 115200)) != 0) return r;
  link.SetObserver(&r.recorder);
  pxr::pxr7::Loader loader(link, clock);
  Status status;
  pxr::ProgressState progress;
  pxr::Reporter report{status, progress};
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  // job's return value becomes the run's status.
  r.status = job(loader, report);
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = CpuSeconds() - cpu0;
  link.SetObserver(nullptr);
  link.LinkClose();
  return r;
}

// The logic procedures' messages, on stderr.
struct Notice final : pxr::UserNotice {
  void ShowMessage(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

void PrintWireRatio(const char* what, uint32_t imageBytes, const Result& r) {
  // Ten bit times a byte at 115200 baud: 1,152,000 framed bytes take 100 s.
  const double wire = static_cast<double>(r.recorder.framedBytes) * 10.0 / 115200.0;
  if (imageBytes > 0) std::printf("image %u bytes, ", imageBytes);
  std::printf("%zu requests, %llu bytes on the wire\n", r.recorder.sent.size(),
              static_cast<unsigned long long>(r.recorder.framedBytes));
  std::printf("%s over a paced pty at 115200: wall %.2f s, client CPU %.3f s\n", what, r.wall,
              r.cpu);
  std::printf("time the bytes need on the wire:   %.2f s\n", wire);
  // A ratio near 1 means the run keeps the line busy almost all the time.
  std::printf("ratio wall/wire: %.3f (target <= 1.05)\n", r.wall / wire);
}

// Sends the recorded frames one by one on a bare connected UDP socket, each after the reply to
// the one before: the least any client can do for the same exchange.
double RawFloor(const std::string& address, const std::vector<std::vector<uint8_t>>& frames,
                double& cpu) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  // Port 2001 is the probe's UDP port, as the dialog's port list names it.
  peer.sin_port = htons(2001);
  inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
  connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  // One untimed request and reply come before t0.
  const uint8_t ping[] = {0, 1, 1};
  uint8_t reply[1500];
  send(fd, ping, 3, 0);
  recv(fd, reply, sizeof reply, 0);
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  uint8_t seq = 0x40;  // a fresh sequence so the simulator does not take them as resends
  // frame is a copy, so rewriting its first byte leaves the recorded frames as they were for the
  // next repetition.
  for (auto frame : frames) {
    // Keeps the low six bits and puts seq in the top two; seq runs 0x40, 0x80, 0xC0, 0x00 and then
    // repeats, wrapping in the byte.
    frame[0] = static_cast<uint8_t>((frame[0] & 0x3F) | seq);
    seq = static_cast<uint8_t>(seq + 0x40);
    send(fd, frame.data(), frame.size(), 0);
    for (;;) {
      const ssize_t n = recv(fd, reply, sizeof reply, 0);
      // Any other reply, a receive error included, ends the wait for this frame.
      if (n != 3 || reply[0] != 0x08) break;  // skip busy replies
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  cpu = CpuSeconds() - cpu0;
  close(fd);
  return wall;
}

}  // namespace

int main(int argc, char** argv) {
  // Mode defaults to udp. IMAGE_BYTES is read with base 0 (decimal, 0x hex or leading-0 octal) and
  // defaults to 2 MiB, 2,097,152 bytes.
  const std::string mode = argc > 1 ? argv[1] : "udp";
  const uint32_t imageBytes =
      argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 2u * 1024 * 1024;
  // mkdtemp replaces XXXXXX in place, so dir names the created folder afterwards.
  char dir[] = "/tmp/pxr-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  pxr::sim::SampleFirmware spec;
  spec.imageBytes = imageBytes;
  std::string error;
  // file is the PXR9 image that the udp and pty modes flash.
  const std::string file = pxr::sim::WriteSampleFirmware(dir, "PX9PQ3GD", spec, error);

  if (mode == "udp") {
    // One run records the requests; a second, on a fresh simulator and without the recorder,
    // is the one timed.
    Result recorded;
    {
      pxr::sim::SimProcess sim({"--listen", "127.0.0.2"});
      if (!sim.Ready()) return 1;
      recorded = RunUpdate(sim.NetworkSpec(), file, true);
    }
    // Best of five, each on a fresh simulator, for the update and for the floor.
    Result r;
    r.wall = 1e9;
    double floor = 1e9, floorCpu = 0;
    for (int rep = 0; rep < 5; ++rep) {
      pxr::sim::SimProcess sim({"--listen", "127.0.0.1"});
      if (!sim.Ready()) return 1;
      Result run = RunUpdate(sim.NetworkSpec(), file, false);
      if (run.status != 0) {
        std::fprintf(stderr, "update failed: %d\n", run.status);
        return 1;
      }
      // r keeps the fastest run. Its recorder is empty, since record was false, and is replaced by
      // the recorded frames below.
      if (run.wall < r.wall) r = std::move(run);
    }
    r.recorder = std::move(recorded.recorder);
    // Each floor repetition gets a fresh simulator; floorCpu comes from the same repetition as the
    // best wall.
    for (int rep = 0; rep < 5; ++rep) {
      pxr::sim::SimProcess sim({"--listen", "127.0.0.1"});
      if (!sim.Ready()) return 1;
      double cpu = 0;
      const double wall = RawFloor("127.0.0.1", r.recorder.sent, cpu);
      if (wall < floor) {
        floor = wall;
        floorCpu = cpu;
      }
    }
    std::printf("image %u bytes, %zu requests\n", imageBytes, r.recorder.sent.size());
    std::printf("update over UDP: wall %.3f s, client CPU %.3f s\n", r.wall, r.cpu);
    std::printf("raw UDP floor:   wall %.3f s, client CPU %.3f s\n", floor, floorCpu);
    // The update's best wall against the best floor over the same requests: 1.2 s against 1.0 s
    // prints 1.20.
    std::printf("ratio update/floor: %.2f (target <= 1.2)\n", r.wall / floor);
  } else if (mode == "logic") {
    // The JEDEC file goes into dir, the folder that FirmwareFiles(dir) reads below.
    pxr::sim::WriteSampleJedec(dir, "COPJED70", 105, error);
    pxr::sim::SimProcess sim({"--model", "pxr7", "--pty", "--pace"}, false);
    if (!sim.Ready()) return 1;
    // The full logic update: read the JEDEC file, enter, check, erase, program, verify, leave.
    const Result r =
        RunOnPxr7(sim.PtyPath(), [&](pxr::pxr7::Loader& loader, pxr::Reporter& report) {
          Notice notice;
          pxr::pxr7::LogicProgrammer logic(loader, report, notice);
          // UpdateLogic's bool becomes 0 or -1 as RunOnPxr7's status.
          return logic.UpdateLogic(105, "12345678", pxr::FirmwareFiles(dir)) ? 0 : -1;
        });
    if (r.status != 0) {
      std::fprintf(stderr, "logic update failed\n");
      return 1;
    }
    // An image size of 0 leaves the image part out of the first printed line.
    PrintWireRatio("logic update", 0, r);
  } else if (mode == "pxr7") {
    // 64 data bytes a record, as S-record tools commonly write them: one request each.
    pxr::sim::SampleFirmware spec7;
    spec7.imageBytes = imageBytes;
    spec7.family = 0x13;
    spec7.version = 107;
    spec7.flashAddress = 0x01040000;
    spec7.recordBytes = 64;
    const std::string file7 = pxr::sim::WriteSampleFirmware(dir, "PX7COPGD", spec7, error);
    pxr::sim::SimProcess sim({"--model", "pxr7", "--pty", "--pace"}, false);
    if (!sim.Ready()) return 1;
    const Result r =
        RunOnPxr7(sim.PtyPath(), [&](pxr::pxr7::Loader& loader, pxr::Reporter& report) {
          return pxr::pxr7::FlashFirmwareFile(loader, report, file7);
        });
    if (r.status != 0) {
      std::fprintf(stderr, "PXR7 update failed: %d\n", r.status);
      return 1;
    }
    PrintWireRatio("PXR7 update", imageBytes, r);
    // The same update with the read-back of the three firmware sectors (768 KiB) before the
    // marker: what --verify costs on the line.
    pxr::sim::SimProcess simVerify({"--model", "pxr7", "--pty", "--pace"}, false);
    if (!simVerify.Ready()) return 1;
    const Result v =
        RunOnPxr7(simVerify.PtyPath(), [&](pxr::pxr7::Loader& loader, pxr::Reporter& report) {
          pxr::pxr7::FirmwareVerify verify;
          return pxr::pxr7::FlashFirmwareFile(loader, report, file7, &verify);
        });
    if (v.status != 0) {
      std::fprintf(stderr, "PXR7 verified update failed: %d\n", v.status);
      return 1;
    }
    PrintWireRatio("PXR7 update with read-back", imageBytes, v);
    // For example, a 30 s plain update and a 45 s verified one print 15.00 s more and 1.50x.
    std::printf("read-back costs %.2f s more (%.2fx the plain update)\n", v.wall - r.wall,
                v.wall / r.wall);
  } else if (mode == "pxr7gather") {
    pxr::sim::SampleFirmware spec7;
    spec7.imageBytes = imageBytes;
    spec7.family = 0x13;
    spec7.version = 107;
    spec7.flashAddress = 0x01040000;
    spec7.recordBytes = 64;
    const std::string file7 = pxr::sim::WriteSampleFirmware(dir, "PX7COPGD", spec7, error);
    // Each call starts its own simulator. If it is not ready, the call returns status -1 without
    // running. outcome receives the flash counts.
    const auto run = [&](bool gather, pxr::pxr7::FlashOutcome& outcome) {
      pxr::sim::SimProcess sim({"--model", "pxr7", "--pty", "--pace"}, false);
      if (!sim.Ready()) {
        Result failed;
        failed.status = -1;
        return failed;
      }
      return RunOnPxr7(sim.PtyPath(), [&](pxr::pxr7::Loader& loader, pxr::Reporter& report) {
        pxr::pxr7::FlashOptions options;
        options.gather = gather;
        return pxr::pxr7::FlashFirmwareFile(loader, report, file7, options, &outcome);
      });
    };
    pxr::pxr7::FlashOutcome plainOutcome, gatherOutcome;
    const Result plain = run(false, plainOutcome);
    const Result gathered = run(true, gatherOutcome);
    // A gathered run that reports fellBack fails the bench even with status 0.
    if (plain.status != 0 || gathered.status != 0 || gatherOutcome.fellBack) {
      std::fprintf(stderr, "PXR7 update failed: %d / %d\n", plain.status, gathered.status);
      return 1;
    }
    // Only the record-by-record run's framed bytes give the wire time; the gathered wall is
    // compared against it.
    const double wire = static_cast<double>(plain.recorder.framedBytes) * 10.0 / 115200.0;
    std::printf("image %u bytes in %u-byte records\n", imageBytes, spec7.recordBytes);
    std::printf("record by record: %u program requests, wall %.2f s, wire time %.2f s\n",
                plainOutcome.programRequests, plain.wall, wire);
    std::printf("gathered:         %u program requests, wall %.2f s, client CPU %.3f s\n",
                gatherOutcome.programRequests, gathered.wall, gathered.cpu);
    std::printf("ratio gathered wall / record-by-record wire: %.3f (expected about 0.7)\n",
                gathered.wall / wire);
  } else {
    // Any other mode, pty included, runs the PXR9 update over a paced pseudo-terminal.
    pxr::sim::SimProcess sim({"--pty", "--pace"}, false);
    if (!sim.Ready()) return 1;
    // The device path and the baud rate go in as one spec text.
    const Result r = RunUpdate(sim.PtyPath() + " 115200", file, true);
    if (r.status != 0) {
      std::fprintf(stderr, "update failed: %d\n", r.status);
      return 1;
    }
    PrintWireRatio("update", imageBytes, r);
  }
  // Removes the temporary folder and the files written into it.
  std::filesystem::remove_all(dir);
  return 0;
}
