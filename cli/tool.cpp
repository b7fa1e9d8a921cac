#include "cli/tool.h"

#include "link/terminal.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/common.h"
#include "cli/console.h"
#include "cli/trace.h"
#include "firmware/firmware_files.h"
#include "firmware/flash_check.h"
#include "firmware/srecord.h"
#include "firmware/update.h"
#include "frontend/channel.h"
#include "frontend/probe_session.h"
#include "frontend/settings.h"
#include "link/port_map.h"
#include "link/serial_port.h"
#include "link/serial_ports.h"
#include "link/status.h"
#include "procedure/text_file.h"

namespace pxr::cli {

namespace {

struct Options {
  std::string ip, port, channel, firmwareDir;
  int speed = 115200;
  int attempts = ConnectOptions::kDefaultAttempts;
  bool stayInLoader = false;
  bool verbose = false;
  bool trace = false;
  bool quiet = false;
};

// One command on a connected probe session, with the tool's messages.
class Command {
 public:
  Command(const BuildProfile& profile, const Options& options, ConsoleStatus& status,
          ConfigurationStoreFactory makeStore)
      : profile_(profile),
        options_(options),
        status_(status),
        session_(profile, status, options.firmwareDir),
        makeStore_(makeStore),
        trace_(stderr) {
    LoadPortOverrides(session_.Ports());
    session_.SetStayInLoader(options.stayInLoader);
    if (options.trace) session_.GetLink().SetObserver(&trace_);
  }

  ~Command() { Finish(); }

  void SetJson(bool json) { json_ = json; }
  // Closes the link and leaves the probe in its loader (after an interruption: starting a
  // half-written firmware would not help).
  void Abandon() {
    session_.SetStayInLoader(true);
    session_.End();
    status_.EndBar();
  }
  void SetTerminal(bool terminal) { terminal_ = terminal; }
  // Stops the work at the next request (Ctrl-C).
  void SetCancel(const std::atomic<bool>* cancel) { session_.GetLink().SetCancel(cancel); }

  // The channel spec from the options or the stored settings; empty on a usage error. source
  // says where it came from.
  std::string ChannelSpecification(std::string& error, std::string& source) {
    if (!options_.ip.empty()) {
      source = "--ip";
      return "NETWORK " + options_.ip;
    }
    if (!options_.port.empty()) {
      source = "--port";
      return options_.port + " " + std::to_string(options_.speed);
    }
    if (!options_.channel.empty()) {
      source = "--channel";
      return options_.channel;
    }
    // The stored channel only where pxr9setup (or a tool) has stored one: a fresh account
    // never talks to the built-in default address.
    if (!HasSetupSettings(profile_.settingsSection)) {
      error = "no channel: give --ip ADDR, --port PORT [--speed BAUD] or --channel SPEC (no " +
              std::string(profile_.programName) + " settings in " + SettingsLocation() + ")";
      return {};
    }
    const SetupSettings stored = LoadSetupSettings(profile_.settingsSection);
    source = "the " + std::string(profile_.programName) + " settings";
    return ChannelText(stored.portIndex, stored.speedIndex, stored.pxrIp);
  }

  // Opens the link and reads the identity, up to the given number of attempts.
  int Connect(const std::string& spec) {
    spec_ = spec;
    status_.SetStatusText("Connecting to PXR Loader ...");
    ConnectOptions connect;
    connect.attempts = options_.attempts;
    connect.stopOnUnusableChannel = true;
    const int32_t result = session_.Connect(spec, connect, [this](int attempt, int32_t rc) {
      Verbose("attempt " + std::to_string(attempt), rc);
      if (terminal_ && attempt < options_.attempts) {
        status_.SetStatusText("Connecting to PXR Loader ... attempt " +
                              std::to_string(attempt + 1) + " of " +
                              std::to_string(options_.attempts));
      }
    });
    if (!session_.Connected()) {
      status_.SetStatusText("Connecting to PXR loader failed!");
      Error(result != status::kOk ? ConnectFailure(result)
                                  : "There is no PXR9 connected!" +
                                        std::string(" (the loader answered with an identity of "
                                                    "another probe model)"));
      return kExitNoConnection;
    }
    newestVersion_ = session_.NewestFirmware();
    status_.SetStatusText("Connecting to PXR Loader passed!");
    return kExitOk;
  }

  void Finish() {
    if (!session_.Connected()) return;
    if (!options_.stayInLoader) status_.SetStatusText("Starting firmware please wait....");
    session_.End();
    status_.EndBar();
  }

  int Info(bool json) {
    const ProbeIdentity& id = session_.Identity();
    if (json) {
      std::printf(
          "{\"serial_number\": %s, \"mac_address\": %s, \"loader_version\": %s, "
          "\"loaded_version\": %s, \"newest_version\": %s, \"loader_version_raw\": %u, "
          "\"loaded_version_raw\": %u, \"newest_version_raw\": %u, \"target\": %s, "
          "\"channel\": %s, \"newest_file\": %s}\n",
          JsonString(id.serialText, true).c_str(), JsonString(session_.MacAddress(), true).c_str(),
          JsonString(FormatVersion(id.loaderVersion)).c_str(),
          JsonString(FormatVersion(id.firmwareVersion)).c_str(),
          JsonString(FormatVersion(newestVersion_)).c_str(), id.loaderVersion, id.firmwareVersion,
          newestVersion_, JsonString(profile_.targetText).c_str(), JsonString(spec_).c_str(),
          JsonString(session_.NewestFirmwarePath()).c_str());
    } else {
      std::printf("Serial number:   %s\n", PrintableText(id.serialText).c_str());
      std::printf("MAC address:     %s\n", PrintableText(session_.MacAddress()).c_str());
      std::printf("Loader version:  %s\n", FormatVersion(id.loaderVersion).c_str());
      std::printf("Loaded version:  %s\n", FormatVersion(id.firmwareVersion).c_str());
      std::printf("Newest version:  %s\n", FormatVersion(newestVersion_).c_str());
      std::printf("Newest file:     %s\n", OrNone(session_.NewestFirmwarePath()).c_str());
    }
    std::fflush(stdout);
    return kExitOk;
  }

  // Loads the newest firmware when it differs from the loaded one (or always with force),
  // optionally reads every programmed byte back, and checks the version the probe reports.
  int Update(bool force, bool verify) {
    if (newestVersion_ == 0 || newestVersion_ > 255) {
      Error(newestVersion_ == 0 ? "no firmware file " + std::string(profile_.firmwareBaseName) +
                                      ".nnn in " + session_.Files().PlacesText()
                                : "the newest firmware file has no usable version (" +
                                      std::to_string(newestVersion_) + ")");
      return Outcome("update", kExitFailed, status::kInvalidFirmware);
    }
    const std::string path = session_.NewestFirmwarePath();
    bool loaded = false;
    if (force || newestVersion_ != session_.Identity().firmwareVersion) {
      Say("Loading " + path + " (version " + FormatVersion(newestVersion_) + ")");
      TextFile probe;
      const bool opens = probe.Open(path);
      probe.Close();
      FirmwareReader reader;
      const int32_t rc =
          opens ? pxr9::UpdateFirmware(session_.GetLoader(), session_.Report(), reader, path)
                : status::kInvalidFirmware;
      if (rc != status::kOk) {
        status_.SetStatusText("Updating firmware failed!");
        session_.ForgetLoadedVersions();
        Verbose("update", rc);
        if (!opens) {
          Error("Firmware update failed! cannot open firmware file " + path);
        } else if (rc == status::kInvalidFirmware) {
          Error("Firmware update failed! invalid firmware file " + path + " (nothing was erased)");
        } else {
          Error("Firmware update failed! " + ProbeFailure(rc) + "; " + InterruptedState("update"));
        }
        return Outcome("update", kExitFailed, rc);
      }
      loaded = true;
    }
    if (verify) {
      const int rc = VerifyAgainstFile(path);
      if (rc != kExitOk) return Outcome("update", rc, status::kIllegalData);
    }
    const int32_t rc = session_.ReadIdentity();
    if (rc != status::kOk) {
      session_.ForgetLoadedVersions();
      status_.SetStatusText("Updating firmware failed!");
      Error(ProbeFailure(rc));
      return Outcome("update", kExitFailed, rc);
    }
    const uint16_t now = session_.Identity().firmwareVersion;
    if (now != newestVersion_) {
      status_.SetStatusText("Updating firmware failed!");
      Error("the probe reports version " + FormatVersion(now) + " after loading " +
            FormatVersion(newestVersion_) + " from " + path);
      return Outcome("update", kExitFailed, status::kInvalidFirmware);
    }
    status_.SetStatusText("Updating firmware passed!");
    Say(loaded ? "Loaded version " + FormatVersion(now)
               : "Nothing to do: version " + FormatVersion(now) +
                     " is loaded already (--force loads it again)");
    return Outcome("update", kExitOk, status::kOk);
  }

  // Reads back every byte the newest firmware file programs and compares (the four marker
  // bytes at the image's start excepted).
  int Verify() {
    const std::string path = session_.NewestFirmwarePath();
    if (path.empty()) {
      Error("no firmware file " + std::string(profile_.firmwareBaseName) + ".nnn in " +
            session_.Files().PlacesText());
      return Outcome("verify", kExitFailed, status::kInvalidFirmware);
    }
    const int rc = VerifyAgainstFile(path);
    return Outcome("verify", rc, rc == kExitOk ? status::kOk : status::kIllegalData);
  }

  int Erase() {
    status_.SetStatusText("Erasing Flash ...");
    uint16_t crc = 0;
    const int32_t rc = pxr9::EraseAndCheckFlash(session_.GetLoader(), session_.Report(), crc);
    session_.ForgetLoadedVersions();
    if (rc == status::kOk) {
      char text[80];
      std::snprintf(text, sizeof text, "Erasing Flash passed! (CRC=%u)",
                    static_cast<unsigned>(crc));
      status_.SetStatusText(text);
      status_.EndBar();
      char crcText[32];
      std::snprintf(crcText, sizeof crcText, "CRC=%u (0x%04X)", static_cast<unsigned>(crc),
                    static_cast<unsigned>(crc));
      Say(crcText);
      fields_.emplace_back("crc", std::to_string(crc));
      return Outcome("erase", kExitOk, rc);
    }
    Verbose("erase", rc);
    if (rc == status::kIllegalData) {
      status_.SetStatusText("Illegal data in boot/loader sectors detected!");
      Error("the boot or loader sectors hold data where they must be blank");
    } else {
      status_.SetStatusText("Erasing Flash failed!");
      Error(ProbeFailure(rc) + "; " + InterruptedState("erase"));
    }
    return Outcome("erase", kExitFailed, rc);
  }

  int Transmit(const SetupSettings& values) {
    auto store = makeStore_ ? makeStore_(session_.GetLoader()) : nullptr;
    const std::string& configFile = values.configFile;
    // What will be stored, said before anything is written: a configuration can name any
    // readable file, and the user must see which.
    const bool storesFiles = store && ParseIpAddress(values.hostIp) == setup::kInvalidAddress;
    Say("Storing: PXR IP " + values.pxrIp + ", subnet mask " + values.subnetMask + ", gateway " +
        values.gateway + ", configuration host " +
        (values.hostIp.empty() ? std::string("(none)") : values.hostIp) +
        ", configuration file name \"" + configFile + "\"");
    if (storesFiles && store->PrepareConfiguration(configFile) == status::kOk) {
      std::string list = "[";
      for (const auto& [file, size] : store->PreparedFiles()) {
        Say("  copies " + file + " (" + std::to_string(size) + " bytes) into the probe");
        list += std::string(list.size() > 1 ? ", " : "") + "{\"file\": " + JsonString(file) +
                ", \"bytes\": " + std::to_string(size) + "}";
      }
      fields_.emplace_back("stored_files", list + "]");
    }
    status_.SetStatusText("Writing setup data ....");
    const int32_t rc = pxr9::TransmitSetup(session_.GetLoader(), values.pxrIp, values.subnetMask,
                                           values.gateway, values.hostIp, configFile, store.get());
    if (rc == status::kOk) {
      status_.SetStatusText("Writing setup data passed");
      return Outcome("transmit", kExitOk, rc);
    }
    status_.SetStatusText("Writing setup data failed!");
    switch (rc) {
      case status::kConfigTooLarge:
        Verbose("transmit", rc);
        Error("Transfer failed! the configuration file " +
              (configFile.empty() ? std::string("(none given)") : configFile) +
              " cannot be read or is 64 KiB or larger");
        break;
      case status::kRegisterPath:
        Verbose("transmit", rc);
        Error("Transfer failed! a register file named in the [REGS] section of " + configFile +
              " cannot be read, its path is too long, or the register files exceed 64 KiB");
        break;
      case status::kIllegalData:
        Verbose("transmit", rc, "the setup data read back differs from what was written");
        Error("Transfer failed! the setup data read back from the probe differs");
        break;
      default:
        Verbose("transmit", rc);
        Error("Transfer failed! " + ProbeFailure(rc) + "; " + InterruptedState("transmit"));
    }
    return Outcome("transmit", kExitFailed, rc);
  }

  // Results: lines on stdout, or with --json one object for the whole command.
  void Say(const std::string& line) {
    if (json_) return;
    status_.EndBar();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  int Outcome(const char* command, int exitCode, int32_t rc) {
    if (!json_) return exitCode;
    std::string out = std::string("{\"command\": \"") + command + "\", \"outcome\": \"" +
                      (exitCode == kExitOk ? "passed" : "failed") + "\"";
    if (options_.verbose) out += ", \"status\": " + std::to_string(rc);
    const ProbeIdentity& id = session_.Identity();
    out += ", \"loaded_version\": " + JsonString(FormatVersion(id.firmwareVersion)) +
           ", \"newest_version\": " + JsonString(FormatVersion(newestVersion_));
    for (const auto& [key, value] : fields_) out += ", \"" + key + "\": " + value;
    out += ", \"channel\": " + JsonString(spec_) + "}";
    status_.EndBar();
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
    return exitCode;
  }

 private:
  int VerifyAgainstFile(const std::string& path) {
    status_.SetStatusText("Verifying " + path + " ...");
    TextFile file;
    if (!file.Open(path)) {
      Error("cannot open firmware file " + path);
      return kExitFailed;
    }
    FirmwareReader reader;
    reader.ClearPending();
    uint8_t block[kBlockSize];
    uint8_t flash[kBlockSize];
    uint64_t checked = 0;
    for (;;) {
      uint32_t start = 0;
      const int32_t n = reader.ReadFirmwareBlock(file, block, start);
      if (n < 0) {
        Error("invalid firmware file " + path);
        return kExitFailed;
      }
      if (n == 0) break;
      const int32_t rc =
          session_.GetLoader().LoaderReadFlash(start, static_cast<uint16_t>(n), flash);
      if (rc != status::kOk) {
        Error("verify failed: " + ProbeFailure(rc));
        return kExitFailed;
      }
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t address = start + static_cast<uint32_t>(i);
        if (address >= pxr9::flash::kFirmwareStart && address < pxr9::flash::kFirmwareStart + 4)
          continue;
        if (flash[i] != block[i]) {
          char where[96];
          std::snprintf(where, sizeof where, "verify failed at 0x%06X: flash 0x%02X, file 0x%02X",
                        address, flash[i], block[i]);
          status_.SetStatusText("Verifying failed!");
          Error(where);
          return kExitFailed;
        }
      }
      checked += static_cast<uint64_t>(n);
      session_.Report().Progress("Verifying ... ( %u%% )", static_cast<uint32_t>(file.Length()),
                                 static_cast<uint32_t>(file.Position()));
    }
    status_.SetStatusText("Verifying passed!");
    Say("Verified " + std::to_string(checked) + " bytes against " + path);
    return kExitOk;
  }

  // What state an interrupted or failed command leaves the probe in.
 public:
  static std::string InterruptedState(const std::string& command) {
    if (command == "update") {
      return "the firmware area may be erased or partly programmed, without its validity "
             "marker: run update again";
    }
    if (command == "erase") return "the flash may be partly erased: run erase again";
    if (command == "transmit") {
      return "the setup data may be partly written: run transmit again";
    }
    return "nothing was changed";
  }

 private:
  std::string ConnectFailure(int32_t rc) {
    if (rc == status::kSerialConfig) return PortFailure(session_.Port());
    if (rc == status::kInvalidArgument) {
      return "unusable channel \"" + spec_ + "\" (unknown port name or address)";
    }
    return ProbeFailure(rc);
  }

  std::string ProbeFailure(int32_t rc) const { return cli::ProbeFailure(rc, spec_); }

  void Error(const std::string& message) {
    status_.EndBar();
    std::fprintf(stderr, "%s: %s\n", std::string(profile_.toolName).c_str(), message.c_str());
  }

  // With --verbose: the status code of a failed step and what it means here.
  void Verbose(const std::string& what, int32_t rc, const char* meaning = nullptr) {
    if (!options_.verbose || rc == status::kOk) return;
    status_.EndBar();
    std::fprintf(stderr, "%s: %s: status %d (%s)\n", std::string(profile_.toolName).c_str(),
                 what.c_str(), rc, meaning != nullptr ? meaning : StatusText(rc));
  }

  const BuildProfile& profile_;
  const Options& options_;
  ConsoleStatus& status_;
  ProbeSession session_;
  bool json_ = false;
  bool terminal_ = false;
  std::vector<std::pair<std::string, std::string>> fields_;  // key and JSON value
  ConfigurationStoreFactory makeStore_;
  FrameTrace trace_;
  std::string spec_;
  uint16_t newestVersion_ = 0;
};

}  // namespace

namespace {

// Ctrl-C: the first one lets the current request finish and ends the command; a second one
// ends the program at once.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  if (g_interrupted.exchange(true)) std::_Exit(130);
}

}  // namespace

int RunTool(int argc, char** argv, const BuildProfile& profile,
            ConfigurationStoreFactory makeStore) {
  const std::string tool(profile.toolName);
  CLI::App app{tool + " - set up PXR9 probes (" + std::string(profile.targetText) + " firmware)"};
  app.set_version_flag("--version", VersionLine(tool, profile.targetText));
  app.require_subcommand(1);
  Options o;
  auto* ip = app.add_option("--ip", o.ip, "network channel to ADDR (UDP port 2001)");
  auto* port = app.add_option("--port", o.port, "serial port: COMn, \\\\.\\COMn or a device path");
  app.add_option("--speed", o.speed, "serial speed in baud: 9600, 19200, 38400, 57600, 115200")
      ->capture_default_str()
      ->check(CLI::IsMember({9600, 19200, 38400, 57600, 115200}))
      ->needs(port);
  auto* channel = app.add_option("--channel", o.channel, "a raw channel spec");
  ip->excludes(port)->excludes(channel);
  port->excludes(channel);
  app.add_option("--firmware-dir", o.firmwareDir, "where to look for firmware files");
  app.add_option("--attempts", o.attempts, "connection attempts")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  app.add_flag("--stay-in-loader", o.stayInLoader, "do not start the firmware afterwards");
  app.add_flag("-v,--verbose", o.verbose, "report status codes");
  app.add_flag("--trace", o.trace, "hex dump of every frame sent and received");
  app.add_flag("-q,--quiet", o.quiet, "no status lines");

  bool json = false;
  const auto jsonFlag = [&json](CLI::App* command) {
    command->add_flag("--json", json, "one JSON object on stdout");
  };
  auto* info = app.add_subcommand("info", "serial number, MAC address and versions");
  jsonFlag(info);
  auto* update = app.add_subcommand("update", "load the newest firmware file into the probe");
  bool force = false, verifyAfter = false;
  update->add_flag("--force", force, "load it also when the probe has that version already");
  update->add_flag("--verify", verifyAfter, "read every programmed byte back and compare");
  jsonFlag(update);
  auto* verify =
      app.add_subcommand("verify", "compare the probe's flash with the newest firmware file");
  jsonFlag(verify);
  bool yes = false;
  auto* erase = app.add_subcommand("erase", "erase and check the probe's flash, print the CRC");
  erase->add_flag("--yes", yes, "do not ask");
  jsonFlag(erase);
  auto* transmit = app.add_subcommand("transmit", "store the network configuration in the probe");
  std::string pxrIp, subnet, gateway, hostIp, configFile;
  auto* optPxrIp = transmit->add_option("--pxr-ip", pxrIp, "the probe's IP address");
  auto* optSubnet = transmit->add_option("--subnet", subnet, "subnet mask");
  auto* optGateway = transmit->add_option("--gateway", gateway, "default gateway");
  auto* optHost = transmit->add_option("--host-ip", hostIp, "configuration host IP address");
  auto* optConfig = transmit->add_option("--config-file", configFile, "configuration file");
  jsonFlag(transmit);
  auto* ports = app.add_subcommand("ports", "list serial ports and the COM port map");
  std::vector<std::string> maps;
  ports->add_option("--map", maps, "COMn=DEVICE: store a port map override (DEVICE empty: remove)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0) {
      const std::string why =
          ExplainParseError(tool, std::vector<std::string>(argv + 1, argv + argc),
                            {"info", "update", "verify", "erase", "transmit", "ports"},
                            {"--ip", "--port", "--speed", "--channel", "--firmware-dir",
                             "--attempts", "--stay-in-loader", "--verbose", "--trace", "--quiet"});
      if (!why.empty()) {
        std::fprintf(stderr, "%s: %s\n", tool.c_str(), why.c_str());
        return kExitUsage;
      }
    }
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  const auto usage = [&tool](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
    return kExitUsage;
  };
  // A channel option given empty is a mistake (an unset variable, most often): it never falls
  // back to the stored channel.
  if (ip->count() > 0 && o.ip.empty()) return usage("--ip needs an address");
  if (channel->count() > 0 && o.channel.empty()) return usage("--channel needs a channel spec");
  if (ip->count() > 0 && o.ip.find_first_of(" \t") != std::string::npos) {
    return usage("unexpected text after the address: --ip " + o.ip);
  }
  if (port->count() > 0) {
    if (const std::string problem = PortNameProblem(o.port); !problem.empty()) {
      return usage(problem);
    }
  }
  if (*ports) {
    if (!maps.empty() && !SerialPortsUseTheMap()) {
      return usage("COMn are the system's own port names here: there is nothing to map");
    }
    for (const auto& m : maps) {
      const auto eq = m.find('=');
      const int number = eq == std::string::npos ? 0 : PortMap::PortNumber(m.substr(0, eq));
      if (number < 1 || number > PortMap::kPorts) {
        std::fprintf(stderr, "%s: --map wants COMn=DEVICE with n from 1 to 19, not %s\n",
                     tool.c_str(), m.c_str());
        return kExitUsage;
      }
      SavePortOverride(number, m.substr(eq + 1));
    }
    PortMap map;
    LoadPortOverrides(map);
    const auto found = ListSerialPorts();
    std::printf("%-20s %-28s %-10s %s\n", "DEVICE", "DESCRIPTION", "USB ID", "SERIAL");
    for (const auto& p : found) {
      std::printf("%-20s %-28s %-10s %s\n", p.device.c_str(), p.description.c_str(),
                  p.usbId.c_str(), p.serialNumber.c_str());
    }
    if (SerialPortsUseTheMap()) {
      std::printf("\nPort map:");
      for (int n = 1; n <= PortMap::kPorts; ++n) {
        std::printf("%s COM%d=%s", n % 4 == 1 ? "\n" : "", n, map.Device(n).c_str());
      }
      std::printf("\n");
    }
    return kExitOk;
  }

  const bool terminal = IsTerminal(stderr);
  ConsoleStatus status(stderr, terminal, o.quiet);
  Command session(profile, o, status, makeStore);
  session.SetJson(json);
  session.SetTerminal(terminal);

  SetupSettings values;
  if (*transmit) {
    values = LoadSetupSettings(profile.settingsSection);
    if (*optPxrIp) values.pxrIp = pxrIp;
    if (*optSubnet) values.subnetMask = subnet;
    if (*optGateway) values.gateway = gateway;
    if (*optHost) values.hostIp = hostIp;
    if (*optConfig) values.configFile = configFile;
    for (const std::string* text :
         {&values.pxrIp, &values.subnetMask, &values.gateway, &values.hostIp}) {
      if (text->size() > static_cast<size_t>(kAddressTextLimit)) {
        std::fprintf(stderr, "%s: Please enter no more than %d characters. (%s)\n", tool.c_str(),
                     kAddressTextLimit, text->c_str());
        return kExitUsage;
      }
    }
    // Addresses are dotted quads (the host address may be empty: no configuration host).
    const std::pair<const char*, const std::string*> fields[] = {{"--pxr-ip", &values.pxrIp},
                                                                 {"--subnet", &values.subnetMask},
                                                                 {"--gateway", &values.gateway},
                                                                 {"--host-ip", &values.hostIp}};
    for (const auto& [name, text] : fields) {
      if (text->empty() && std::string(name) == "--host-ip") continue;
      if (!IsDottedQuad(*text)) {
        return usage(std::string(name) + " is not an address of four numbers 0-255: \"" + *text +
                     "\"");
      }
    }
  }
  if (*erase && !yes) {
    if (!IsTerminal(stdin)) {
      std::fprintf(stderr, "%s: erase needs --yes when not run on a terminal\n", tool.c_str());
      return kExitUsage;
    }
    if (!AskYesNo("Erase/Check Flash?")) return kExitFailed;
  }

  std::string error, source;
  const std::string spec = session.ChannelSpecification(error, source);
  if (spec.empty()) return usage(error);
  if (!o.quiet && !json)
    std::fprintf(stderr, "Channel: %s, from %s\n", spec.c_str(), source.c_str());

  std::signal(SIGINT, OnInterrupt);
  session.SetCancel(&g_interrupted);
  if (const int rc = session.Connect(spec); rc != kExitOk) {
    return g_interrupted ? kExitInterrupted : rc;
  }

  int rc = kExitOk;
  const char* command = "info";
  if (*info) rc = session.Info(json);
  if (*update) rc = session.Update(force, verifyAfter), command = "update";
  if (*verify) rc = session.Verify(), command = "verify";
  if (*erase) rc = session.Erase(), command = "erase";
  if (*transmit) rc = session.Transmit(values), command = "transmit";
  if (g_interrupted) {
    // The request under way was finished; the probe is left in its loader.
    session.Abandon();
    std::fprintf(stderr, "%s: interrupted: %s\n", tool.c_str(),
                 Command::InterruptedState(command).c_str());
    return kExitInterrupted;
  }
  session.Finish();
  return rc;
}

}  // namespace pxr::cli
