// pxrping: opens the probe link, reports the handshake and measures transactions.
//
//   pxrping --channel "NETWORK 127.0.0.1" [--count 200] [--size 1024] [--trace]
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/trace.h"
#include "link/link.h"
#include "link/port_map.h"
#include "link/status.h"
#include "loader/loader.h"
#include "os/clock.h"
#include "os/datagram_socket.h"
#include "os/serial_port.h"

// Parses the options, opens the link, reads the identity, then times a loop of flash reads. Exit
// status 2 means a usage error, 3 means no link or no probe, and 1 means a read failed.
int main(int argc, char** argv) {
  CLI::App app{"pxrping - open the PXR probe link and measure transactions"};
  std::string channel = "NETWORK 127.0.0.1";
  int count = 200;
  int size = 1024;
  bool trace = false;
  app.add_option("-c,--channel", channel, "channel spec")->capture_default_str();
  app.add_option("-n,--count", count, "flash reads to run")->capture_default_str();
  // The range check keeps size within the 1024-byte buffer below and within the uint16_t cast
  // passed to LoaderReadFlash.
  app.add_option("-s,--size", size, "bytes per flash read (1..1024)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  app.add_flag("--trace", trace, "hex dump of every frame");
  app.set_version_flag("--version", std::string("pxrping ") + PXR_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error. It returns 0 for --help and --version,
    // and every other parse error becomes exit status 2.
    return app.exit(e) == 0 ? 0 : 2;  // usage errors: exit status 2
  }

  pxr::PortMap map;
  auto port = pxr::MakeSystemSerialPort(map);
  auto socket = pxr::MakeSystemDatagramSocket();
  pxr::SteadyClock clock;
  // The link holds both the serial port and the socket. The channel spec given to LinkOpen selects
  // which one is used.
  pxr::pxr9::Link link(*port, *socket, clock);
  pxr::cli::FrameTrace tracer(stderr);
  // tracer lives until main returns, so the observer stays valid for every frame of the run.
  if (trace) link.SetObserver(&tracer);
  pxr::pxr9::Loader loader(link, clock, 0x27);

  using Clock = std::chrono::steady_clock;
  // Only LinkOpen is timed, so the figure excludes the identity read.
  auto t0 = Clock::now();
  const int32_t rc = link.LinkOpen(channel);
  const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (rc != 0) {
    std::fprintf(stderr, "pxrping: cannot open \"%s\": %s (%d)\n", channel.c_str(),
                 pxr::StatusText(rc), rc);
    return 3;
  }
  if (link.IsSerial()) {
    std::printf("link open on %s at %u baud after %.0f ms\n", channel.c_str(), link.SerialSpeed(),
                openMs);
  } else {
    std::printf("link open on %s after %.0f ms\n", channel.c_str(), openMs);
  }

  uint16_t loaderVersion = 0, firmwareVersion = 0;
  std::string serial;
  // Exit status 3: no probe to measure (nothing answered the identity request, or a loader of
  // another model did).
  if (int32_t r = loader.LoaderReadIdentity(loaderVersion, firmwareVersion, serial); r != 0) {
    std::fprintf(stderr, "pxrping: could not connect: the identity read failed: %s (%d)\n",
                 pxr::StatusText(r), r);
    return 3;
  }
  // A reply that succeeds but carries loader version 0 is treated as a loader of another model,
  // and the tool does not measure it.
  if (loaderVersion == 0) {
    std::fprintf(stderr,
                 "pxrping: could not connect: the loader answered with an identity of another "
                 "probe model (pxrtool info finds out which)\n");
    link.LinkClose();
    return 3;
  }
  std::printf("probe %s, loader %u, firmware word version %u\n", serial.c_str(), loaderVersion,
              firmwareVersion);

  uint8_t buffer[1024];
  t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    // Addresses cycle through the first 64 KiB in 1 KiB steps; for example, i = 65 reads from
    // 1024. The buffer is reused, and its contents are not checked.
    const int32_t r = loader.LoaderReadFlash(static_cast<uint32_t>(i % 64) * 1024u,
                                             static_cast<uint16_t>(size), buffer);
    if (r != 0) {
      std::fprintf(stderr, "pxrping: read %d failed: %s (%d)\n", i, pxr::StatusText(r), r);
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // For example, 200 reads of 1024 bytes in 2 s give 100.0 per second and 100.0 KiB/s.
  std::printf("%d transactions of %d bytes in %.3f s: %.1f per second, %.1f KiB/s\n", count, size,
              seconds, count / seconds, count * size / 1024.0 / seconds);
  link.LinkClose();
  return 0;
}
