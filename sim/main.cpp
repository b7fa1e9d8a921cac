// pxrsim: a simulated PXR9 probe loader on UDP and/or a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "sim/firmware_writer.h"
#include "sim/probe.h"
#include "sim/pxr7_probe.h"
#include "sim/server.h"

namespace {

// Passed to RunServer as its stop flag and set from the signal handler, so it is atomic: the store
// in the handler and the reads in the serving code touch no other shared state.
std::atomic<bool> g_stop{false};

// Installed below for SIGINT and SIGTERM. It only sets the flag, so the server decides when to
// stop and the summary after RunServer still gets printed.
void OnSignal(int) {
  g_stop.store(true);
}

// Base 0 lets the text choose its radix: "0x27" gives 39, "010" gives 8 and "39" gives 39.
// std::stoul throws std::invalid_argument when no number starts the text and std::out_of_range
// when it does not fit, and the callers catch these as std::exception.
uint32_t ParseNumber(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

}  // namespace

// Parses the options, then does one of three things: writes a sample file for a subcommand, exits
// with a usage error, or builds the chosen probe model and serves it until a signal arrives. Exit
// status 0 means success, 1 a file error and 2 a usage error.
int main(int argc, char** argv) {
  CLI::App app{"pxrsim - simulated PXR probe loader (UDP port 2001 and/or a pseudo-terminal)"};
  app.set_version_flag("--version", std::string("pxrsim ") + PXR_VERSION);

  pxr::sim::ProbeConfig probe;
  pxr::sim::ServerOptions server;
  bool noUdp = false;
  std::string ptyLink;
  std::vector<std::string> plants;
  std::vector<std::string> wears;
  std::string model = "pxr9";
  // Zero means the option was not given. The real length depends on the model, so it is settled
  // only after the model is known.
  int identityLength = 0;

  app.add_option("--model", model, "probe model: pxr9, or pxr7 (serial only, needs --pty)")
      ->capture_default_str()
      ->check(CLI::IsMember({"pxr9", "pxr7"}));
  app.add_option("--listen", server.udpAddress, "UDP address to listen on")->capture_default_str();
  app.add_option("--udp-port", server.udpPort, "UDP port")->capture_default_str();
  app.add_flag("--no-udp", noUdp, "do not listen on UDP");
  // expected(0, 1) lets --pty stand alone or take a path. Whether it was given is read later from
  // count(), because ptyLink stays empty when no path follows.
  auto* ptyOpt = app.add_option("--pty", ptyLink,
                                "serve a pseudo-terminal; optional PATH gets a symlink to it")
                     ->expected(0, 1);
  app.add_option("--start-speed", probe.startSpeed, "serial speed the loader listens at first")
      ->capture_default_str();
  app.add_flag("--pace", server.paceLine, "serial: hold replies for their time on the wire");
  app.add_option("--serial-number", probe.serialNumber,
                 "serial number (8 characters; 10 in a 17-byte PXR7 identity)")
      ->capture_default_str();
  app.add_option("--logic-version", probe.logicVersion,
                 "PXR7: logic version (the identity's logic word is 7000 + this)")
      ->capture_default_str()
      ->check(CLI::Range(0, 999));
  app.add_option("--logic-id", probe.logicId, "PXR7: the logic device's identifier (19: ispLSI)")
      ->capture_default_str();
  app.add_option("--logic-bad-row", probe.logicBadProgrammedRow,
                 "PXR7: this row's programmed-check read comes back wrong");
  app.add_option("--logic-bad-erased-row", probe.logicBadErasedRow,
                 "PXR7: this row's erased-check read comes back wrong");
  app.add_flag("--logic-bad-ues", probe.logicBadUes, "PXR7: the UES reads back wrong");
  app.add_option("--logic-row-reply-length", probe.logicRowReplyLength,
                 "PXR7: length of the row-read reply (481 for a healthy loader)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1498));
  app.add_flag("--hello-once", probe.helloOnce,
               "answer the first 0x72 request with 0x72 (the loader asks to be contacted again)");
  app.add_option("--loader-version", probe.loaderVersion, "loader version in hundredths")
      ->capture_default_str();
  app.add_option("--identity-length", identityLength,
                 "length of the identity reply (PXR9: 21; PXR7: 15, or 17 for 10 serial "
                 "characters)");
  app.add_option("--flash", server.flashFile, "load the flash from FILE and save it back");
  // take_all keeps the ADDR=BYTE pairs of every occurrence. They are only parsed and applied once
  // the flash exists and any --flash file is loaded.
  app.add_option("--plant", plants, "ADDR=BYTE: write a byte into the flash at start")->take_all();
  app.add_option("--wear", wears,
                 "ADDR=MASK: worn flash bits at ADDR that read 0 even after an erase")
      ->take_all();
  app.add_option("--erase-ms", probe.eraseMs, "simulated sector erase time (busy replies)");
  app.add_option("--program-ms", probe.programMs, "simulated programming time (busy replies)");
  app.add_option("--max-program-bytes", probe.maxProgramCount,
                 "refuse programming requests of more bytes than this");
  app.add_option("--drop-every", probe.dropEvery, "drop the reply to every Nth request");
  app.add_option("--busy-every", probe.busyEvery, "send a busy reply before every Nth reply");
  app.add_option("--stale-every", probe.staleEvery,
                 "send a reply with wrong sequence bits before every Nth reply");
  app.add_option("--corrupt-every", probe.corruptEvery,
                 "corrupt the checksum of every Nth serial reply");
  app.add_option("--silent-after", probe.silentAfter, "stop answering after N requests");
  app.add_flag("--silent", probe.silent, "receive but never answer");
  app.add_flag("-v,--verbose", server.verbose, "report what happens");

  auto* make = app.add_subcommand("make-firmware", "write a sample S-record firmware file");
  // The family is kept as text so that "0x27" is accepted; it becomes a number only when
  // make-firmware runs. dir is shared by both subcommands.
  std::string base = "PX9PQ3GD", dir = ".", family = "0x27";
  pxr::sim::SampleFirmware sample;
  // A plain file name: eight letters or digits, no folder.
  const CLI::Validator plainName(
      [](std::string& name) -> std::string {
        if (name.empty() || name.size() > 8) return "a base name has 1 to 8 characters";
        for (char c : name) {
          if (!std::isalnum(static_cast<unsigned char>(c))) {
            return "a base name has letters and digits only: " + name;
          }
        }
        return {};
      },
      "NAME");
  // A number as C writes it (0x27, 39), within its range.
  const auto number = [](uint32_t max) {
    return CLI::Validator(
        [max](std::string& text) -> std::string {
          try {
            size_t used = 0;
            const unsigned long value = std::stoul(text, &used, 0);
            if (used == text.size() && value <= max) return {};
          } catch (const std::exception&) {
          }
          return "not a number from 0 to " + std::to_string(max) + ": " + text;
        },
        "NUMBER");
  };
  make->add_option("--base", base, "firmware base name")->capture_default_str()->check(plainName);
  make->add_option("--version", sample.version, "version in hundredths (1..255)")
      ->capture_default_str()
      ->check(CLI::Range(1, 255));
  make->add_option("--family", family, "target family code")
      ->capture_default_str()
      ->check(number(0xFF));
  // 4u << 20 is 4194304 bytes, that is 4 MiB.
  make->add_option("--size", sample.imageBytes, "image size in bytes (32 to 4 MiB)")
      ->capture_default_str()
      ->check(CLI::Range(32u, 4u << 20));
  make->add_option("--dir", dir, "directory to write into")->capture_default_str();
  // Empty means not given. The address then follows from the base name further down.
  std::string address;
  make->add_option("--address", address,
                   "flash address of the image (default 0x100000; 0x01040000 for PX7 names)")
      ->check(number(0xFFFFFFFFu));

  auto* makeJedec = app.add_subcommand("make-jedec", "write a sample JEDEC logic file");
  std::string jedecBase = "COPJED70";
  uint16_t jedecVersion = 105;
  makeJedec->add_option("--base", jedecBase, "COPJED70 or COPJED71")
      ->capture_default_str()
      ->check(CLI::IsMember({"COPJED70", "COPJED71"}));
  makeJedec->add_option("--version", jedecVersion, "logic version (1..255)")
      ->capture_default_str()
      ->check(CLI::Range(1, 255));
  makeJedec->add_option("--dir", dir, "directory to write into")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error and returns 0 for --help and --version.
    // Every other parse failure is turned into status 2.
    return app.exit(e) == 0 ? 0 : 2;  // usage errors: exit status 2
  }

  // The subcommands replace serving altogether: each writes its file, prints the path and returns.
  // make-jedec is checked first.
  if (*makeJedec) {
    std::string error;
    const std::string path = pxr::sim::WriteSampleJedec(dir, jedecBase, jedecVersion, error);
    // An empty path is the writer's failure signal, and error then holds the reason.
    if (path.empty()) {
      std::fprintf(stderr, "pxrsim: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
  }

  if (*make) {
    // This cannot throw or truncate, because the validator has already limited the text to a
    // number up to 0xFF.
    sample.family = static_cast<uint8_t>(ParseNumber(family));
    if (!address.empty()) {
      sample.flashAddress = ParseNumber(address);
    } else if (base.rfind("PX7", 0) == 0) {
      sample.flashAddress = 0x01040000;
    }
    std::string error;
    const std::string path = pxr::sim::WriteSampleFirmware(dir, base, sample, error);
    if (path.empty()) {
      std::fprintf(stderr, "pxrsim: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
  }

  server.udp = !noUdp;
  server.pty = ptyOpt->count() > 0;
  server.ptyLink = ptyLink;
  // With --no-udp and no --pty, no transport would be left.
  if (!server.udp && !server.pty) {
    std::fprintf(stderr, "pxrsim: nothing to serve (--no-udp without --pty)\n");
    return 2;
  }

  const bool pxr7 = model == "pxr7";
  if (pxr7 && !server.pty) {
    std::fprintf(stderr, "pxrsim: the PXR7 has a serial line only: give --pty\n");
    return 2;
  }
  // The PXR7 model is served on the pseudo-terminal only, even when --no-udp was not given.
  if (pxr7) server.udp = false;
  // Unless given explicitly, the identity length is 15 for the PXR7 and 21 for the PXR9. An
  // explicit 17 on the PXR7 makes its identity carry 10 serial characters.
  probe.identityLength = identityLength > 0 ? identityLength : (pxr7 ? 15 : 21);
  // peer owns the model; sim is the base-class view used for loading the flash, applying faults
  // and serving.
  std::unique_ptr<pxr::sim::LinkPeer> peer;
  if (pxr7) {
    peer = std::make_unique<pxr::sim::Pxr7Probe>(probe);
  } else {
    peer = std::make_unique<pxr::sim::Probe>(probe);
  }
  pxr::sim::LinkPeer& sim = *peer;
  // The file is loaded before --plant and --wear, so those changes land on top of the saved
  // content.
  if (!server.flashFile.empty()) {
    std::string error;
    if (!sim.LoadFlash(server.flashFile, error)) {
      std::fprintf(stderr, "pxrsim: %s\n", error.c_str());
      return 1;
    }
  }
  // ADDR=BYTE pairs of --plant and --wear, both inside the flash.
  const auto apply = [&](const std::vector<std::string>& pairs, const char* option, auto action) {
    for (const auto& pair : pairs) {
      const auto eq = pair.find('=');
      try {
        if (eq == std::string::npos) throw std::invalid_argument(pair);
        const uint32_t address = ParseNumber(pair.substr(0, eq));
        const uint32_t value = ParseNumber(pair.substr(eq + 1));
        if (value > 0xFF || !action(address, static_cast<uint8_t>(value))) {
          throw std::out_of_range(pair);
        }
      } catch (const std::exception&) {
        std::fprintf(stderr, "pxrsim: %s wants ADDR=BYTE inside the flash, not %s\n", option,
                     pair.c_str());
        return false;
      }
    }
    return true;
  };
  if (!apply(plants, "--plant", [&](uint32_t a, uint8_t v) { return sim.PokeFlash(a, v); }) ||
      !apply(wears, "--wear", [&](uint32_t a, uint8_t v) { return sim.WearFlash(a, v); })) {
    return 2;
  }

  // Zero-initialised, so the mask is empty and no flags are set.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, a write to a closed peer comes back as an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  const int rc = pxr::sim::RunServer(sim, server, g_stop);
  // Read after RunServer returns, so the totals cover the whole run. The ping count is not
  // printed.
  const auto& c = sim.Counters();
  std::fprintf(stderr,
               "pxrsim: %d requests, %d resends answered, %d dropped, %d busy, %d stale, "
               "%d corrupted\n",
               c.requests, c.duplicates, c.dropped, c.busy, c.stale, c.corrupted);
  return rc;
}
