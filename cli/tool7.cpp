#include "cli/tool7.h"

#include "link/terminal.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "cli/common.h"
#include "cli/console.h"
#include "cli/trace.h"
#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "frontend/channel.h"
#include "frontend/private_profile.h"
#include "frontend/pxr7_session.h"
#include "frontend/settings.h"
#include "frontend/setup_document.h"
#include "link/serial_port.h"
#include "link/status.h"
#include "logic/logic_program.h"
#include "setupdata/pxr7_setup_block.h"
#include "setupdata/setup_block.h"

namespace pxr::cli {

namespace {

constexpr char kTool[] = "pxr7tool";

struct Options {
  std::string port, document, firmwareDir;
  int speed = 9600;
  int attempts = ConnectOptions::kDefaultAttempts;
  bool stayInLoader = false;
  bool verbose = false;
  bool trace = false;
  bool quiet = false;
};

// What the command works with: the channel and the five configuration texts.
struct Values {
  std::string device;
  uint32_t speed = 9600;
  std::string source;  // where the channel came from, for messages
  SetupDocument document;
};

void Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
}

// One command on a connected PXR7 session, with the tool's messages.
class Command {
 public:
  Command(const Options& options, ConsoleStatus& status)
      : options_(options),
        status_(status),
        notice_(status, stderr, kTool),
        session_(status, options.firmwareDir),
        logic_(session_.GetLoader(), session_.Report(), notice_),
        trace_(stderr) {
    LoadPortOverrides(session_.Ports());
    session_.SetStayInLoader(options.stayInLoader);
    if (options.trace) session_.GetLink().SetObserver(&trace_);
  }
  ~Command() { Finish(); }

  int Connect(const Values& values) {
    channel_ = values.device + " at " + std::to_string(values.speed) + " baud";
    status_.SetStatusText("Connecting to PXR Loader ...");
    ConnectOptions connect;
    connect.attempts = options_.attempts;
    connect.stopOnUnusableChannel = true;
    const int32_t result = session_.Connect(
        values.device, values.speed, connect,
        [this](int attempt, int32_t rc) { Verbose("attempt " + std::to_string(attempt), rc); });
    if (!session_.Connected()) {
      status_.SetStatusText("Connecting to PXR loader failed!");
      status_.EndBar();
      if (result == status::kOk) {
        Error(
            "There is no PXR7 connected! (the loader answered with an identity of another "
            "probe model)");
      } else if (result == status::kSerialConfig &&
                 session_.Port().LastError() != PortError::kNone) {
        Error("Cannot connect to PXR loader! " + PortFailure(session_.Port()));
      } else {
        Error("Cannot connect to PXR loader! " + ProbeFailure(result, channel_));
      }
      return kExitNoConnection;
    }
    newestVersion_ = session_.NewestFirmware();
    newestLogic_ = session_.NewestLogic();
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
          "\"loaded_version\": %s, \"newest_version\": %s, \"loaded_logic_version\": %s, "
          "\"newest_logic_version\": %s, \"loader_version_raw\": %u, \"loaded_version_raw\": %u, "
          "\"newest_version_raw\": %u, \"loaded_logic_version_raw\": %u, "
          "\"newest_logic_version_raw\": %u, \"channel\": %s}\n",
          JsonString(id.serialText, true).c_str(), JsonString(session_.MacAddress(), true).c_str(),
          JsonString(FormatVersion(id.loaderVersion)).c_str(),
          JsonString(FormatVersion(id.firmwareVersion)).c_str(),
          JsonString(FormatVersion(newestVersion_)).c_str(),
          JsonString(FormatVersion(id.logicVersion)).c_str(),
          JsonString(FormatVersion(newestLogic_)).c_str(), id.loaderVersion, id.firmwareVersion,
          newestVersion_, id.logicVersion, newestLogic_, JsonString(channel_).c_str());
    } else {
      std::printf("Serial number:         %s\n", PrintableText(id.serialText).c_str());
      std::printf("MAC address:           %s\n", PrintableText(session_.MacAddress()).c_str());
      std::printf("Loader version:        %s\n", FormatVersion(id.loaderVersion).c_str());
      std::printf("Loaded version:        %s\n", FormatVersion(id.firmwareVersion).c_str());
      std::printf("Newest version:        %s\n", FormatVersion(newestVersion_).c_str());
      std::printf("Loaded logic version:  %s\n", FormatVersion(id.logicVersion).c_str());
      std::printf("Newest logic version:  %s\n", FormatVersion(newestLogic_).c_str());
    }
    std::fflush(stdout);
    return kExitOk;
  }

  // The older dialog's Update: the firmware step when its versions differ, then the logic
  // sequence when the logic versions differ and the firmware step passed or was not needed,
  // then the identity again.
  int Update() {
    int32_t result = status::kOk;
    const ProbeIdentity before = session_.Identity();
    if (newestVersion_ != before.firmwareVersion) {
      const std::string path = session_.FirmwarePath(newestVersion_);
      if (!path.empty()) {
        std::printf("Loading %s\n", path.c_str());
        std::fflush(stdout);
      }
      result = pxr7::FlashFirmwareFile(session_.GetLoader(), session_.Report(), path);
      if (result != status::kOk) {
        notice_.ShowMessage("Firmware update failed!");
        Verbose("firmware", result);
        if (path.empty()) {
          Error("no usable firmware file PX7COPGD.nnn in " + session_.Files().Directory());
        } else if (result == status::kInvalidFirmware) {
          Error("cannot open or invalid firmware file " + path +
                " (nothing was erased when the file could not be used)");
        } else {
          Error(ProbeFailure(result, channel_));
        }
      }
    } else {
      std::printf("Firmware %s is already loaded\n", FormatVersion(newestVersion_).c_str());
    }
    bool logicOk = true;
    if (result == status::kOk && newestLogic_ != before.logicVersion) {
      const char* base = pxr7::JedecBaseName(before.serialText);
      const std::string path = session_.Files().FirmwarePath(base, newestLogic_);
      if (!path.empty()) {
        status_.EndBar();
        std::printf("Loading %s\n", path.c_str());
        std::fflush(stdout);
      }
      logicOk = logic_.UpdateLogic(newestLogic_, before.serialText, session_.Files());
    } else if (result == status::kOk) {
      std::printf("Logic %s is already loaded\n", FormatVersion(newestLogic_).c_str());
    }
    if (result == status::kOk && logicOk) result = session_.ReadIdentity();
    if (result == status::kOk && logicOk) {
      status_.SetStatusText("Updating firmware and logic passed!");
      std::printf("Loaded version:        %s\nLoaded logic version:  %s\n",
                  FormatVersion(session_.Identity().firmwareVersion).c_str(),
                  FormatVersion(session_.Identity().logicVersion).c_str());
      return kExitOk;
    }
    session_.ForgetLoadedVersions();
    status_.SetStatusText("Updating firmware and logic failed!");
    return kExitFailed;
  }

  // "Erase Flash and EPLD": the logic part (enter, check, erase, leave), then the six flash
  // sectors whatever the logic part gave.
  int Erase() {
    status_.SetStatusText("Erasing Flash and EPLD ...");
    const bool logicOk = logic_.EraseLogicDevice();
    status_.SetStatusText("Erasing all flash sectors ...");
    const int32_t result = pxr7::EraseAllFlashSectors(session_.GetLoader());
    if (result == status::kOk && logicOk) {
      status_.SetStatusText("Erasing Flash and EPLD passed!");
      return kExitOk;
    }
    if (result != status::kOk) {
      Verbose("erase", result);
      Error("the flash was not erased: " + ProbeFailure(result, channel_));
    }
    session_.ForgetLoadedVersions();
    status_.SetStatusText("Erasing Flash and EPLD failed!");
    return kExitFailed;
  }

  int Transmit(const SetupDocument& d) {
    status_.SetStatusText("Writing setup data ....");
    const int32_t result = pxr7::WriteSetupBlock(session_.GetLoader(), d.hostIp, d.pxrIp,
                                                 d.subnetMask, d.gateway, d.configFile);
    if (result == status::kOk) {
      status_.SetStatusText("Writing setup data passed");
      return kExitOk;
    }
    status_.SetStatusText("Writing setup data failed!");
    if (result == status::kIllegalData) {
      Verbose("transmit", result, "the setup data read back differs from what was written");
      Error("Transfer failed! the setup data read back from the probe differs");
    } else if (result == status::kUnexpectedReply7 && session_.Identity().serialText.size() < 6) {
      Verbose("transmit", result);
      Error("Transfer failed! the probe reported no serial number; nothing was erased");
    } else {
      Verbose("transmit", result);
      Error("Transfer failed! " + ProbeFailure(result, channel_));
    }
    return kExitFailed;
  }

 private:
  void Verbose(const std::string& what, int32_t rc, const char* meaning = nullptr) {
    if (!options_.verbose || rc == status::kOk) return;
    status_.EndBar();
    std::fprintf(stderr, "%s: %s: status %d (%s)\n", kTool, what.c_str(), rc,
                 meaning != nullptr ? meaning : StatusText(rc));
  }

  const Options& options_;
  ConsoleStatus& status_;
  ConsoleNotice notice_;
  Pxr7Session session_;
  pxr7::LogicProgrammer logic_;
  FrameTrace trace_;
  std::string channel_;
  uint16_t newestVersion_ = 0;
  uint16_t newestLogic_ = 0;
};

// The channel and the texts: the document (given or the most recent one), then the options.
bool ResolveValues(const Options& o, const CLI::Option* portOption, const CLI::Option* speedOption,
                   Values& values, std::string& error) {
  std::string document = o.document;
  const bool fromRecent = document.empty() && portOption->count() == 0;
  if (fromRecent) document = MostRecentDocument();
  if (!document.empty()) {
    switch (LoadSetupDocument(document, values.document)) {
      case DocumentResult::kOk:
        break;
      case DocumentResult::kCannotOpen:
        error = "cannot open the setup document " + document;
        return false;
      case DocumentResult::kUnexpectedFormat:
        error = document + ": " + kUnexpectedFileFormat;
        return false;
    }
    values.device = "\\\\.\\COM" + std::to_string(values.document.portIndex + 1);
    values.speed = pxr7::Link::SpeedOfIndex(values.document.speedIndex);
    values.source =
        (fromRecent ? "the most recent setup document " : "the setup document ") + document;
  } else if (portOption->count() == 0) {
    error =
        "no channel: give --port PORT [--speed BAUD] or --document FILE.gdb (pxr7setup has "
        "no recent document in " +
        PrivateProfilePath() + ")";
    return false;
  }
  if (portOption->count() > 0) {
    values.device = o.port;
    values.source = "--port";
  }
  if (speedOption->count() > 0) values.speed = static_cast<uint32_t>(o.speed);
  return true;
}

}  // namespace

int RunPxr7Tool(int argc, char** argv) {
  CLI::App app{"pxr7tool - set up PXR7 probes (serial line)"};
  app.set_version_flag("--version", VersionLine(kTool, "PXR7"));
  app.require_subcommand(1);
  Options o;
  auto* port = app.add_option("--port", o.port, "serial port: COMn, \\\\.\\COMn or a device path");
  auto* speed = app.add_option("--speed", o.speed, "serial speed in baud")
                    ->capture_default_str()
                    ->check(CLI::IsMember({9600, 19200, 38400, 57600, 115200}));
  app.add_option("--document", o.document,
                 "setup document (.gdb) with the channel and the configuration texts");
  app.add_option("--firmware-dir", o.firmwareDir, "where to look for firmware and logic files");
  app.add_option("--attempts", o.attempts, "connection attempts")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  app.add_flag("--stay-in-loader", o.stayInLoader, "do not start the firmware afterwards");
  app.add_flag("-v,--verbose", o.verbose, "report status codes");
  app.add_flag("--trace", o.trace, "hex dump of every frame sent and received");
  app.add_flag("-q,--quiet", o.quiet, "no status lines");

  bool json = false;
  auto* info =
      app.add_subcommand("info", "serial number, MAC address, firmware and logic versions");
  info->add_flag("--json", json, "one JSON object on stdout");
  auto* update =
      app.add_subcommand("update", "load the newest firmware (and logic) files into the probe");
  bool yes = false;
  auto* erase = app.add_subcommand("erase", "erase the probe's flash (and logic device)");
  erase->add_flag("--yes", yes, "do not ask");
  auto* transmit = app.add_subcommand("transmit", "store the network configuration in the probe");
  std::string pxrIp, subnet, gateway, hostIp, configFile;
  auto* optPxrIp = transmit->add_option("--pxr-ip", pxrIp, "the probe's IP address");
  auto* optSubnet = transmit->add_option("--subnet", subnet, "subnet mask");
  auto* optGateway = transmit->add_option("--gateway", gateway, "default gateway");
  auto* optHost = transmit->add_option("--host-ip", hostIp, "configuration host IP address");
  auto* optConfig = transmit->add_option("--config-file", configFile, "configuration file name");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  if (port->count() > 0) {
    if (const std::string problem = PortNameProblem(o.port); !problem.empty()) {
      Error(problem);
      return kExitUsage;
    }
  }
  Values values;
  std::string error;
  if (!ResolveValues(o, port, speed, values, error)) {
    Error(error);
    return kExitUsage;
  }
  if (*transmit) {
    SetupDocument& d = values.document;
    if (*optPxrIp) d.pxrIp = pxrIp;
    if (*optSubnet) d.subnetMask = subnet;
    if (*optGateway) d.gateway = gateway;
    if (*optHost) d.hostIp = hostIp;
    if (*optConfig) d.configFile = configFile;
    for (const std::string* text : {&d.pxrIp, &d.subnetMask, &d.gateway, &d.hostIp}) {
      if (text->size() > static_cast<size_t>(kAddressTextLimit)) {
        Error("Please enter no more than " + std::to_string(kAddressTextLimit) + " characters. (" +
              *text + ")");
        return kExitUsage;
      }
    }
    if (ParseIpAddress(d.pxrIp) == setup::kInvalidAddress) {
      Error("Invalid IP address! (--pxr-ip " + d.pxrIp + ")");
      return kExitUsage;
    }
  }
  if (*erase && !yes) {
    if (!IsTerminal(stdin)) {
      Error("erase needs --yes when not run on a terminal");
      return kExitUsage;
    }
    if (!AskYesNo("Erase Flash and EPLD?")) return kExitFailed;
  }

  ConsoleStatus status(stderr, IsTerminal(stderr), o.quiet);
  Command command(o, status);
  if (o.verbose) Error("channel " + values.device + " from " + values.source);
  if (const int rc = command.Connect(values); rc != kExitOk) return rc;
  int rc = kExitOk;
  if (*info) rc = command.Info(json);
  if (*update) rc = command.Update();
  if (*erase) rc = command.Erase();
  if (*transmit) rc = command.Transmit(values.document);
  command.Finish();
  return rc;
}

}  // namespace pxr::cli
