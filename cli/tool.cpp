#include "cli/tool.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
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

  // The channel spec from the options or the stored settings; empty on a usage error.
  std::string ChannelSpecification(std::string& error) {
    const int forms = !options_.ip.empty() + !options_.port.empty() + !options_.channel.empty();
    if (forms > 1) {
      error = "give at most one of --ip, --port and --channel";
      return {};
    }
    if (!options_.ip.empty()) return "NETWORK " + options_.ip;
    if (!options_.port.empty()) {
      if (options_.port.find(' ') != std::string::npos) {
        error = "a port name cannot contain spaces: " + options_.port;
        return {};
      }
      return options_.port + " " + std::to_string(options_.speed);
    }
    if (!options_.channel.empty()) return options_.channel;
    const SetupSettings stored = LoadSetupSettings(profile_.settingsSection);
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
          "\"channel\": %s}\n",
          JsonString(id.serialNumber, true).c_str(),
          JsonString(session_.MacAddress(), true).c_str(),
          JsonString(FormatVersion(id.loaderVersion)).c_str(),
          JsonString(FormatVersion(id.loadedVersion)).c_str(),
          JsonString(FormatVersion(newestVersion_)).c_str(), id.loaderVersion, id.loadedVersion,
          newestVersion_, JsonString(profile_.targetText).c_str(), JsonString(spec_).c_str());
    } else {
      std::printf("Serial number:   %s\n", id.serialNumber.c_str());
      std::printf("MAC address:     %s\n", session_.MacAddress().c_str());
      std::printf("Loader version:  %s\n", FormatVersion(id.loaderVersion).c_str());
      std::printf("Loaded version:  %s\n", FormatVersion(id.loadedVersion).c_str());
      std::printf("Newest version:  %s\n", FormatVersion(newestVersion_).c_str());
    }
    std::fflush(stdout);
    return kExitOk;
  }

  int Update() {
    if (newestVersion_ == 0 || newestVersion_ > 255) {
      Error(newestVersion_ == 0 ? "no firmware file " + std::string(profile_.firmwareBaseName) +
                                      ".nnn in " + session_.Files().Directory()
                                : "the newest firmware file has no usable version (" +
                                      std::to_string(newestVersion_) + ")");
      return kExitFailed;
    }
    if (newestVersion_ != session_.Identity().loadedVersion) {
      const std::string path = session_.NewestFirmwarePath();
      TextFile probe;
      const bool opens = probe.Open(path);
      probe.Close();
      FirmwareReader reader;
      const int32_t rc = opens
                             ? UpdateFirmware(session_.GetLoader(), session_.Report(), reader, path)
                             : status::kInvalidFirmware;
      if (rc != status::kOk) {
        status_.SetStatusText("Updating firmware failed!");
        session_.ForgetLoadedVersion();
        Verbose("update", rc);
        if (!opens) {
          Error("Firmware update failed! cannot open firmware file " + path);
        } else if (rc == status::kInvalidFirmware) {
          Error("Firmware update failed! invalid firmware file " + path);
        } else {
          Error("Firmware update failed! " + ProbeFailure(rc));
        }
        return kExitFailed;
      }
    } else {
      std::printf("Firmware %s is already loaded\n",
                  FormatVersion(session_.Identity().loadedVersion).c_str());
    }
    const int32_t rc = session_.ReadIdentity();
    if (rc != status::kOk) {
      session_.ForgetLoadedVersion();
      status_.SetStatusText("Updating firmware failed!");
      Error(ProbeFailure(rc));
      return kExitFailed;
    }
    status_.SetStatusText("Updating firmware passed!");
    std::printf("Loaded version:  %s\n", FormatVersion(session_.Identity().loadedVersion).c_str());
    return kExitOk;
  }

  int Erase() {
    status_.SetStatusText("Erasing Flash ...");
    uint16_t crc = 0;
    const int32_t rc = EraseAndCheckFlash(session_.GetLoader(), session_.Report(), crc);
    session_.ForgetLoadedVersion();
    if (rc == status::kOk) {
      char text[80];
      std::snprintf(text, sizeof text, "Erasing Flash passed! (CRC=%u)",
                    static_cast<unsigned>(crc));
      status_.SetStatusText(text);
      status_.EndBar();
      std::printf("CRC=%u (0x%04X)\n", static_cast<unsigned>(crc), static_cast<unsigned>(crc));
      return kExitOk;
    }
    Verbose("erase", rc);
    if (rc == status::kIllegalData) {
      status_.SetStatusText("Illegal data in boot/loader sectors detected!");
      Error("the boot or loader sectors hold data where they must be blank");
    } else {
      status_.SetStatusText("Erasing Flash failed!");
      Error(ProbeFailure(rc));
    }
    return kExitFailed;
  }

  int Transmit(const SetupSettings& values) {
    status_.SetStatusText("Writing setup data ....");
    auto store = makeStore_ ? makeStore_(session_.GetLoader()) : nullptr;
    const std::string& configFile = values.configFile;
    const int32_t rc = TransmitSetup(session_.GetLoader(), values.pxrIp, values.subnetMask,
                                     values.gateway, values.hostIp, configFile, store.get());
    if (rc == status::kOk) {
      status_.SetStatusText("Writing setup data passed");
      return kExitOk;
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
        Error("Transfer failed! " + ProbeFailure(rc));
    }
    return kExitFailed;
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
  ConfigurationStoreFactory makeStore_;
  FrameTrace trace_;
  std::string spec_;
  uint16_t newestVersion_ = 0;
};

}  // namespace

int RunTool(int argc, char** argv, const BuildProfile& profile,
            ConfigurationStoreFactory makeStore) {
  const std::string tool(profile.toolName);
  CLI::App app{tool + " - set up PXR9 probes (" + std::string(profile.targetText) + " firmware)"};
  app.set_version_flag("--version", std::string(profile.versionText));
  app.require_subcommand(1);
  Options o;
  auto* ip = app.add_option("--ip", o.ip, "network channel to ADDR (UDP port 2001)");
  auto* port = app.add_option("--port", o.port, "serial port: COMn, \\\\.\\COMn or a device path");
  app.add_option("--speed", o.speed, "serial speed in baud")->capture_default_str()->needs(port);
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
  auto* info = app.add_subcommand("info", "serial number, MAC address and versions");
  info->add_flag("--json", json, "one JSON object on stdout");
  auto* update = app.add_subcommand("update", "load the newest firmware file into the probe");
  bool yes = false;
  auto* erase = app.add_subcommand("erase", "erase and check the probe's flash, print the CRC");
  erase->add_flag("--yes", yes, "do not ask");
  auto* transmit = app.add_subcommand("transmit", "store the network configuration in the probe");
  std::string pxrIp, subnet, gateway, hostIp, configFile;
  auto* optPxrIp = transmit->add_option("--pxr-ip", pxrIp, "the probe's IP address");
  auto* optSubnet = transmit->add_option("--subnet", subnet, "subnet mask");
  auto* optGateway = transmit->add_option("--gateway", gateway, "default gateway");
  auto* optHost = transmit->add_option("--host-ip", hostIp, "configuration host IP address");
  auto* optConfig = transmit->add_option("--config-file", configFile, "configuration file");
  auto* ports = app.add_subcommand("ports", "list serial ports and the COM port map");
  std::vector<std::string> maps;
  ports->add_option("--map", maps, "COMn=DEVICE: store a port map override (DEVICE empty: remove)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  if (*ports) {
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
    std::printf("\nPort map:");
    for (int n = 1; n <= PortMap::kPorts; ++n) {
      std::printf("%s COM%d=%s", n % 4 == 1 ? "\n" : "", n, map.Device(n).c_str());
    }
    std::printf("\n");
    return kExitOk;
  }

  ConsoleStatus status(stderr, isatty(STDERR_FILENO) != 0, o.quiet);
  Command session(profile, o, status, makeStore);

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
  }
  if (*erase && !yes) {
    if (!isatty(STDIN_FILENO)) {
      std::fprintf(stderr, "%s: erase needs --yes when not run on a terminal\n", tool.c_str());
      return kExitUsage;
    }
    if (!AskYesNo("Erase/Check Flash?")) return kExitFailed;
  }

  std::string error;
  const std::string spec = session.ChannelSpecification(error);
  if (spec.empty()) {
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), error.c_str());
    return kExitUsage;
  }
  if (const int rc = session.Connect(spec); rc != kExitOk) return rc;

  int rc = kExitOk;
  if (*info) rc = session.Info(json);
  if (*update) rc = session.Update();
  if (*erase) rc = session.Erase();
  if (*transmit) rc = session.Transmit(values);
  session.Finish();
  return rc;
}

}  // namespace pxr::cli
