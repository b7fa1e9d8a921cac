/*
 * Runs a probe tool's command line from start to end and turns the flash procedures' status codes
 * into messages, result keys and exit codes. RunProbeTool parses with CLI11 into GlobalOptions and
 * the options of each command. It turns bad channel, port, speed and folder values into usage
 * errors, and answers ports, list and --probe before the model's commands are made. It then keeps
 * a fixed order: firmware precheck, channel, network values, confirmation, firmware file, connect,
 * the one command, then Finish or, after Ctrl-C, Abandon. A single atomic flag, set by the SIGINT
 * handler, serves as the link's cancel flag and as Output's interrupted state. The helper commands
 * below share the Output result object with RunProbeTool.
 */
#include "cli/tool_frame.h"

#include "os/terminal.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/console.h"
#include "frontend/channel.h"
#include "frontend/probe_session.h"
#include "frontend/settings.h"
#include "link/port_map.h"
#include "link/serial_speeds.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "os/file.h"
#include "os/serial_ports.h"
#include "setupdata/setup_block.h"
#include "setupdata/stored_network.h"

namespace pxr::cli {

// Any command not named here, such as info or verify, falls to the last line, which says that
// nothing was changed.
std::string ModelCommands::InterruptedState(const std::string& command) const {
  if (command == "update") {
    return "the firmware area may be erased or partly programmed, without its validity "
           "marker: run update again";
  }
  if (command == "erase") return "the flash may be partly erased: run erase again";
  if (command == "transmit") return "the setup data may be partly written: run transmit again";
  if (command == "restore") return "the flash may be partly written: run restore again";
  if (command == "backup") return "no backup was written";
  return "nothing was changed";
}

// With --file, the version comes from the file itself and the firmware folders are not searched;
// without it, the newest file named baseName.nnn found by files is chosen.
bool ChooseFirmwareFile(const FirmwareFiles& files, std::string_view baseName,
                        const std::string& file, Output& out, FirmwareChoice& choice) {
  if (!file.empty()) {
    const File f = File::Open(file, "rb");
    // errno is saved at once, because is_directory and the string building below may change it
    // before the message is made.
    const int error = errno;
    std::error_code ec;
    // A directory may open without error, so it is checked on its own; the error_code overload
    // keeps is_directory from throwing.
    if (!f || std::filesystem::is_directory(file, ec)) {
      out.Error("cannot open firmware file " + file + ": " +
                    (f ? std::string("it is a directory") : std::strerror(error)),
                status::kInvalidFirmware, "name an S-record firmware file");
      return false;
    }
    choice.path = file;
    choice.version = FirmwareFileVersion(file);
    return true;
  }
  const uint16_t newest = files.FindNewestFirmware(baseName);
  choice.path = files.FirmwarePath(baseName, newest);
  choice.version = newest;
  // A version of 0 means that no numbered file was found; an empty path is refused as well.
  if (newest == 0 || choice.path.empty()) {
    out.Error("no firmware file " + std::string(baseName) + ".nnn in " + files.PlacesText() +
                  ": nothing to load",
              status::kInvalidFirmware,
              "put the firmware file there, give --firmware-dir DIR or --file FILE");
    return false;
  }
  return true;
}

// A version of 0 on either side counts as unknown and lets the change through, as does a target
// equal to or newer than the loaded one. Example: loaded 260 and target 259 is refused, or only
// warned about with --force.
bool AllowedVersionChange(uint16_t loaded, uint16_t target, bool force, Output& out) {
  if (loaded == 0 || target == 0 || target >= loaded) return true;
  const std::string text =
      "would go back from " + FormatVersion(loaded) + " to " + FormatVersion(target);
  if (force) {
    out.Note("warning: " + text + " (--force given)");
    return true;
  }
  out.Error(text + "; give --force to do it", std::nullopt,
            "give --force to load the older firmware");
  return false;
}

const std::vector<std::string>& SpeedTexts() {
  // The texts are built once, on the first call, from kSerialSpeeds; CLI11's IsMember then accepts
  // only these exact decimal texts for --speed.
  static const std::vector<std::string> speeds = [] {
    std::vector<std::string> texts;
    for (uint32_t speed : kSerialSpeeds) texts.push_back(std::to_string(speed));
    return texts;
  }();
  return speeds;
}

namespace {

// Ctrl-C: the first one lets the current request finish and ends the command; a second one
// ends the program at once.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  // exchange returns the earlier value, so only the second Ctrl-C ends the process; _Exit runs no
  // destructors, so the session is not ended.
  if (g_interrupted.exchange(true)) std::_Exit(kExitInterrupted);
}

// Why a --port value cannot name a serial port, or empty.
std::string PortProblem(const std::string& port) {
  // PortNameProblem is asked first. Names not starting with '/' are read as COM names, and their
  // upper bound is checked only where the port map is in use.
  if (std::string problem = PortNameProblem(port); !problem.empty()) return problem;
  if (port[0] != '/') {
    const int number = PortMap::PortNumber(port);
    if (number < 1 || (SerialPortsUseTheMap() && number > PortMap::kPorts)) {
      return "unknown port name " + port + " (COM1 to COM" + std::to_string(PortMap::kPorts) +
             ", \\\\.\\COMn or a device path)";
    }
    return {};
  }
  // A device path is refused here only when it is a directory; whether it exists is not checked.
  std::error_code ec;
  if (std::filesystem::is_directory(port, ec)) {
    return port + " is a directory, not a serial port";
  }
  return {};
}

// Checks the network values before anything is sent: a usage error text, or empty. Empty
// subnet, gateway and host addresses mean "not set".
std::string NetworkValuesProblem(const NetworkValues& v, const std::vector<bool>& fromOption,
                                 const std::string& stored) {
  // Each Field refers to the text inside v. Index 0, the probe address, is the only required
  // field, and the only one with the "Invalid IP address!" prefix and the 0 and kInvalidAddress
  // check. The order must match fromOption.
  struct Field {
    const char* option;
    const char* name;
    const std::string& text;
    bool optional;
  } fields[] = {{"--pxr-ip", "probe address", v.pxrIp, false},
                {"--subnet", "subnet mask", v.subnetMask, true},
                {"--gateway", "gateway", v.gateway, true},
                {"--host-ip", "configuration host address", v.hostIp, true}};
  // fromOption is indexed 0 to 3 and must hold the four fields in this order; configFile has no
  // entry and is not checked here.
  for (size_t i = 0; i < 4; ++i) {
    const Field& f = fields[i];
    // The message names the option when the value came from the command line, and otherwise the
    // stored source, e.g. "the gateway of " followed by the source text.
    const std::string where =
        fromOption[i] ? std::string(f.option) : "the " + std::string(f.name) + " of " + stored;
    // The length comes first, so an over-long value gets the length message, not the format
    // message.
    if (f.text.size() > static_cast<size_t>(kAddressTextLimit)) {
      return "Please enter no more than " + std::to_string(kAddressTextLimit) + " characters. (" +
             where + ": " + f.text + ")";
    }
    // An empty probe address is not skipped and fails the dotted-quad check below.
    if (f.optional && f.text.empty()) continue;
    // The hint names the overriding option only when the bad value was stored, not given.
    const std::string give = fromOption[i] ? "" : " (give " + std::string(f.option) + ")";
    if (!IsDottedQuad(f.text)) {
      return std::string(i == 0 ? "Invalid IP address! " : "") + where +
             " is not an address of four numbers 0-255: \"" + f.text + "\"" + give;
    }
    if (i == 0 &&
        (ParseIpAddress(f.text) == 0 || ParseIpAddress(f.text) == setup::kInvalidAddress)) {
      return "Invalid IP address! " + where + " " + f.text + " cannot be a probe's address" + give;
    }
  }
  return {};
}

int Ports(Output& out, const std::vector<std::string>& maps) {
  // Mapping is refused where the system's own COMn names are used.
  if (!maps.empty() && !SerialPortsUseTheMap()) {
    out.Error("COMn are the system's own port names here: there is nothing to map");
    return kExitUsage;
  }
  for (const auto& m : maps) {
    const auto eq = m.find('=');
    // Text without '=' gives number 0 and is refused. The device is everything after the first
    // '=', so "COM3=" gives an empty device; per the option's help text, that removes the
    // override.
    const int number = eq == std::string::npos ? 0 : PortMap::PortNumber(m.substr(0, eq));
    if (number < 1 || number > PortMap::kPorts) {
      out.Error("--map wants COMn=DEVICE with n from 1 to 19, not " + m);
      return kExitUsage;
    }
    // Each override is saved as soon as it passes, so a later malformed one is refused after the
    // earlier ones were stored.
    SavePortOverride(number, m.substr(eq + 1));
  }
  // The map is loaded after saving, so the listing shows the new overrides.
  PortMap map;
  LoadPortOverrides(map);
  const auto found = ListSerialPorts();
  // With --json the ports, and the whole COM map where it applies, go into the result instead of
  // the table.
  if (out.Json()) {
    auto& list = out.Result()["ports"] = nlohmann::ordered_json::array();
    for (const auto& p : found) {
      list.push_back({{"device", p.device},
                      {"description", p.description},
                      {"usb_id", p.usbId},
                      {"serial", p.serialNumber}});
    }
    if (SerialPortsUseTheMap()) {
      auto& json = out.Result()["map"] = nlohmann::ordered_json::object();
      for (int n = 1; n <= PortMap::kPorts; ++n) json["COM" + std::to_string(n)] = map.Device(n);
    }
    return kExitOk;
  }
  std::printf("%-20s %-28s %-10s %s\n", "DEVICE", "DESCRIPTION", "USB ID", "SERIAL");
  for (const auto& p : found) {
    std::printf("%-20s %-28s %-10s %s\n", p.device.c_str(), p.description.c_str(), p.usbId.c_str(),
                p.serialNumber.c_str());
  }
  if (SerialPortsUseTheMap()) {
    std::printf("\nPort map:");
    for (int n = 1; n <= PortMap::kPorts; ++n) {
      // The newline comes before n = 1, 5, 9 and so on, which puts four map entries on each line.
      std::printf("%s COM%d=%s", n % 4 == 1 ? "\n" : "", n, map.Device(n).c_str());
    }
    std::printf("\n");
  }
  return kExitOk;
}

// The names of the options and commands CLI11 knows, for the usage messages.
std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The empty filter returns every subcommand, not only the one parsed (compare get_subcommands()
  // below).
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return names;
}

// Only the top-level options are gathered; those with type size 0 take no value and also go into
// flags, so the explainer can tell a flag from an option that wants a value.
std::vector<std::string> GlobalOptionNames(const CLI::App& app, std::vector<std::string>& flags) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options({})) {
    for (const std::string& name : option->get_lnames()) {
      names.push_back("--" + name);
      if (option->get_type_size() == 0) flags.push_back("--" + name);
    }
  }
  return names;
}

}  // namespace

// The tool's finder, network, document and gather switches decide which options and commands
// exist, and tool.make supplies the model's commands.
int RunProbeTool(int argc, char** argv, const ToolDescription& tool) {
  CLI::App app{tool.title};
  app.set_version_flag("--version", VersionLine(tool.name, tool.versionText));
  // Exactly one command must be given, so each run performs one command.
  app.require_subcommand(1);
  GlobalOptions o;
  CLI::Option* ip = nullptr;
  CLI::Option* channel = nullptr;
  CLI::Option* document = nullptr;
  std::vector<std::string> portList, ipList, listPorts, listIps;
  std::string probeSerial;
  CLI::Option* port = nullptr;
  // With a finder, --port may repeat, each use taking one value, and every value is kept for
  // --probe and the count check further down.
  if (tool.finder) {
    port = app.add_option("--port", portList,
                          "serial port: COMn, \\\\.\\COMn or a device path (several with --probe)")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  } else {
    port = app.add_option("--port", o.port, "serial port: COMn, \\\\.\\COMn or a device path");
  }
  auto* speed = app.add_option("--speed", o.speedText,
                               "serial speed in baud: 9600, 19200, 38400, 57600, 115200 "
                               "(default " +
                                   tool.defaultSpeed + ")")
                    ->check(CLI::IsMember(SpeedTexts()));
  // --speed needs --port because the speed applies only to a serial line. --ip excludes --port
  // only without a finder, where several ports and addresses may be given as candidates.
  if (tool.network) {
    if (tool.finder) {
      ip = app.add_option("--ip", ipList, "network channel to ADDR (several with --probe)")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      ip = app.add_option("--ip", o.ip, "network channel to ADDR (UDP port 2001)");
    }
    channel = app.add_option("--channel", o.channel, "a raw channel spec");
    speed->needs(port);
    if (!tool.finder) ip->excludes(port);
    ip->excludes(channel);
    port->excludes(channel);
  }
  CLI::Option* probe = nullptr;
  if (tool.finder) {
    probe = app.add_option("--probe", probeSerial,
                           "run the command on the probe with this serial number");
    app.add_option("--model", o.model, "probe model: auto, pxr9, pxr9-ppc or pxr7")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "pxr9", "pxr9-ppc", "pxr7"}));
  }
  if (tool.document) {
    document = app.add_option("--document", o.document,
                              "setup document (.gdb) with the channel and the configuration texts");
  }
  app.add_option("--firmware-dir", o.firmwareDir, "where to look for firmware files");
  app.add_option("--attempts", o.attempts, "connection attempts")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  app.add_flag("--stay-in-loader", o.stayInLoader, "do not start the firmware afterwards");
  app.add_flag("-v,--verbose", o.verbose, "report status codes");
  app.add_flag("--trace", o.trace, "hex dump of every frame sent and received");
  app.add_flag("-q,--quiet", o.quiet, "no status lines");

  // All commands write their --json into the one json variable, and erase and restore share yes
  // (restore also shares firmware.force with update); this works because only one command is
  // parsed.
  bool json = false, yes = false;
  const auto jsonFlag = [&json](CLI::App* command) {
    command->add_flag("--json", json, "one JSON object on stdout");
  };
  FirmwareOptions firmware;
  auto* info = app.add_subcommand("info", "serial number, MAC address and versions");
  jsonFlag(info);
  auto* update = app.add_subcommand("update", "load the newest firmware file into the probe");
  update->add_option("--file", firmware.file,
                     "program this S-record file instead of the newest one beside the program");
  update->add_flag("--force", firmware.force,
                   "load it also when the probe has that version or a newer one");
  update->add_flag("--verify", firmware.verify, "read every programmed byte back and compare");
  if (tool.gather) {
    update->add_flag("--gather", firmware.gather,
                     "program runs of consecutive records in requests of up to 1024 bytes");
  }
  jsonFlag(update);
  auto* verify =
      app.add_subcommand("verify", "compare the probe's flash with the newest firmware file");
  jsonFlag(verify);
  auto* erase = app.add_subcommand("erase", "erase and check the probe's flash");
  erase->add_flag("--yes", yes, "do not ask");
  jsonFlag(erase);
  auto* transmit = app.add_subcommand("transmit", "store the network configuration in the probe");
  NetworkValues given;
  auto* optPxrIp = transmit->add_option("--pxr-ip", given.pxrIp, "the probe's IP address");
  auto* optSubnet = transmit->add_option("--subnet", given.subnetMask, "subnet mask");
  auto* optGateway = transmit->add_option("--gateway", given.gateway, "default gateway");
  auto* optHost = transmit->add_option("--host-ip", given.hostIp, "configuration host IP address");
  auto* optConfig =
      transmit->add_option("--config-file", given.configFile, "configuration file name");
  jsonFlag(transmit);
  std::string backupFile, restoreFile;
  auto* backup =
      app.add_subcommand("backup", "read every flash region erase may erase into an S-record file");
  backup->add_option("FILE", backupFile, "the backup file to write")->required();
  jsonFlag(backup);
  auto* restore =
      app.add_subcommand("restore", "write a backup back, then read the flash back and compare");
  restore->add_option("FILE", restoreFile, "the backup file")->required();
  restore->add_flag("--yes", yes, "do not ask");
  restore->add_flag("--force", firmware.force, "write a backup of another serial number");
  jsonFlag(restore);
  CLI::App* list = nullptr;
  if (tool.finder) {
    list = app.add_subcommand("list", "find the probes on serial ports and network addresses");
    list->fallthrough();  // -v and --speed may follow the command
    list->add_option("--port", listPorts, "a serial port to try (several times)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    list->add_option("--ip", listIps, "a network address to try (several times)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    jsonFlag(list);
  }
  auto* ports = app.add_subcommand("ports", "list serial ports and the COM port map");
  std::vector<std::string> maps;
  ports->add_option("--map", maps, "COMn=DEVICE: store a port map override (DEVICE empty: remove)");
  jsonFlag(ports);

  // Status lines go to stderr, so stdout carries only results or the JSON object; the terminal
  // test is made before parsing because Output reports usage errors too.
  const bool terminal = IsTerminal(stderr);
  ConsoleStatus status(stderr, terminal, false);
  Output out(tool.name, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Exit code 0 means --help or --version: CLI11 prints that text, and the run ends without a
    // usage error.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitUsage;
    // On a real parse error, ExplainParseError reads the raw arguments against the known commands,
    // global options and flags; an empty text means it has no better explanation.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> flags;
    const std::vector<std::string> globals = GlobalOptionNames(app, flags);
    const std::vector<std::string> commands = CommandNames(app);
    std::string why = ExplainParseError(tool.name, arguments, commands, globals, flags);
    // A script that asked for JSON gets its one object for a usage error too.
    if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
      // The first argument that names a command becomes the command of the JSON object, so a
      // script sees which command failed.
      for (const std::string& a : arguments) {
        if (std::find(commands.begin(), commands.end(), a) != commands.end()) {
          out.SetCommand(a);
          break;
        }
      }
      out.SetJson(true);
      out.Error(why.empty() ? std::string(e.what()) : why, std::nullopt, "see --help");
      return out.Finish(kExitUsage);
    }
    // Without --json and without an explanation, CLI11 prints its own message; the exit code is
    // still the usage one.
    if (why.empty()) return app.exit(e) == 0 ? kExitOk : kExitUsage;
    out.Note(why);
    return kExitUsage;
  }
  // The last --port and --ip become the channel; several of them are allowed only with --probe.
  if (tool.finder) {
    if (!portList.empty()) o.port = portList.back();
    if (!ipList.empty()) o.ip = ipList.back();
  }
  // The counts tell "not given" apart from "given empty", which the empty-value checks below rely
  // on; ip, channel and document are null when the tool lacks them.
  o.portGiven = port->count() > 0;
  o.ipGiven = ip != nullptr && ip->count() > 0;
  o.channelGiven = channel != nullptr && channel->count() > 0;
  o.documentGiven = document != nullptr && document->count() > 0;
  out.SetJson(json);
  out.SetVerbose(o.verbose);
  status.SetQuiet(o.quiet);
  std::string commandName = "info";
  // With no filter, only the parsed command is returned, so commandName ends as that one command.
  for (const CLI::App* command : app.get_subcommands()) commandName = command->get_name();
  out.SetCommand(commandName);
  // Usage errors go through Output and its Finish, so a JSON run still gets its one object, with
  // exit status kExitUsage.
  const auto usage = [&out](const std::string& message) {
    out.Error(message, std::nullopt, "see --help");
    return out.Finish(kExitUsage);
  };

  // A channel option given empty is a mistake (an unset variable, most often): it never falls
  // back to the stored channel.
  for (const std::string& address : ipList) {
    // ipList holds values only with a finder; every address there must be a dotted quad, while
    // o.ip, the last one, gets the fuller checks below.
    if (!IsDottedQuad(address)) {
      return usage("--ip is not an address of four numbers 0-255: \"" + address + "\"");
    }
  }
  if (o.ipGiven) {
    if (o.ip.empty()) return usage("--ip needs an address");
    if (o.ip.find_first_of(" \t") != std::string::npos) {
      return usage("unexpected text after the address: --ip " + o.ip);
    }
    if (!IsDottedQuad(o.ip)) {
      return usage("--ip is not an address of four numbers 0-255: \"" + o.ip +
                   "\" (a host name goes in --channel \"NETWORK name\")");
    }
  }
  if (o.channelGiven && o.channel.empty()) return usage("--channel needs a channel spec");
  if (o.portGiven) {
    if (const std::string problem = PortProblem(o.port); !problem.empty()) return usage(problem);
  }
  if (speed->count() > 0 && o.speedText.empty()) return usage("--speed needs a speed in baud");
  // The firmware folder is checked before any connection; the error_code overload keeps a missing
  // path from throwing.
  if (!o.firmwareDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.firmwareDir, ec)) {
      return usage("--firmware-dir " + o.firmwareDir + " is not a folder");
    }
  }
  // ports needs no probe, so it runs before any model is made.
  if (*ports) return out.Finish(Ports(out, maps));

  // context refers to o, out and status, which live in this frame until RunProbeTool returns.
  ToolContext context{o, out, status, terminal};
  // list checks its own --ip and --port values the same way and then runs tool.list without making
  // a model or connecting.
  if (list != nullptr && *list) {
    for (const std::string& address : listIps) {
      if (!IsDottedQuad(address)) {
        return usage("--ip is not an address of four numbers 0-255: \"" + address + "\"");
      }
    }
    for (const std::string& name : listPorts) {
      if (const std::string problem = PortProblem(name); !problem.empty()) return usage(problem);
    }
    return tool.list(context, listPorts, listIps);
  }
  // With --probe, every candidate port is checked, and tool.findProbe receives all candidates and
  // the options; a non-OK result ends the command with that exit code.
  if (probe != nullptr && *probe) {
    for (const std::string& name : portList) {
      if (const std::string problem = PortProblem(name); !problem.empty()) return usage(problem);
    }
    if (const int rc = tool.findProbe(context, probeSerial, portList, ipList, o); rc != kExitOk) {
      return out.Finish(rc);
    }
  } else if (portList.size() + ipList.size() > 1) {
    // Without --probe, a --port together with an --ip already counts as two probes, e.g. 1 + 1 >
    // 1, and is refused.
    return usage("several --port/--ip name several probes: give --probe SERIAL to choose one");
  }
  // The model is made only after all option checks; for update and verify, its firmware precheck
  // comes before the channel is resolved.
  std::unique_ptr<ModelCommands> model = tool.make(context);
  if (*update || *verify) {
    if (const int rc = model->PrecheckFirmware(firmware); rc != kExitOk) return out.Finish(rc);
  }
  std::string error;
  // ResolveChannel fills error when it fails, and the failure is reported as a usage error.
  if (!model->ResolveChannel(error)) return usage(error);

  NetworkValues values;
  // Transmit starts from the stored network values and overrides them field by field with the
  // options given; fromOption lets each message name the option or the stored source.
  if (*transmit) {
    values = model->StoredNetworkValues();
    const std::vector<bool> fromOption = {optPxrIp->count() > 0, optSubnet->count() > 0,
                                          optGateway->count() > 0, optHost->count() > 0};
    if (*optPxrIp) values.pxrIp = given.pxrIp;
    if (*optSubnet) values.subnetMask = given.subnetMask;
    if (*optGateway) values.gateway = given.gateway;
    if (*optHost) values.hostIp = given.hostIp;
    if (*optConfig) values.configFile = given.configFile;
    const std::string problem =
        NetworkValuesProblem(values, fromOption, model->NetworkValuesSource());
    if (!problem.empty()) return usage(problem);
    // An over-long configuration file name is only warned about, since the setup block keeps its
    // first kFileNameMax characters.
    if (values.configFile.size() > static_cast<size_t>(setup::kFileNameMax)) {
      out.Note(
          "warning: the configuration file name has " + std::to_string(values.configFile.size()) +
          " characters; the setup block keeps the first " + std::to_string(setup::kFileNameMax));
    }
  }
  // Restore and erase ask unless --yes is given; with stdin not a terminal they refuse as a usage
  // error, and a "no" answer ends the run with kExitFailed.
  if (*restore && !yes) {
    if (!IsTerminal(stdin)) return usage("restore needs --yes when not run on a terminal");
    if (!AskYesNo(("Erase the flash and write " + restoreFile + " into it?").c_str())) {
      out.Error("Nothing restored.", std::nullopt, "answer y or give --yes");
      return out.Finish(kExitFailed);
    }
  }
  if (*erase && !yes) {
    if (!IsTerminal(stdin)) return usage("erase needs --yes when not run on a terminal");
    if (!AskYesNo(tool.eraseQuestion.c_str())) {
      out.Error("Nothing erased.", std::nullopt, "answer y or give --yes");
      return out.Finish(kExitFailed);
    }
  }

  // The firmware file is looked for after the confirmations and before Connect.
  if (*update || *verify) {
    if (const int rc = model->FindFirmware(firmware); rc != kExitOk) return out.Finish(rc);
  }
  // The channel line goes to stderr and is left out with --quiet or --json.
  if (!o.quiet && !json) {
    std::fprintf(stderr, "Channel: %s, from %s\n", model->Channel().c_str(),
                 model->ChannelSource().c_str());
  }
  // The handler is installed only now, so before connecting Ctrl-C keeps its default effect; from
  // here on the same flag cancels the link and marks the Output as interrupted.
  std::signal(SIGINT, OnInterrupt);
  model->SetCancel(&g_interrupted);
  out.SetInterrupted(&g_interrupted);
  if (const int rc = model->Connect(); rc != kExitOk) {
    // An interrupted connect is reported as such, with kExitInterrupted instead of the connect's
    // own code.
    if (g_interrupted) {
      out.Note("interrupted: nothing was changed");
      return out.Finish(kExitInterrupted);
    }
    return out.Finish(rc);
  }

  int rc = kExitOk;
  // Only one command was parsed, so one of these runs; info adds the stored network after its own
  // lines.
  if (*info) {
    rc = model->Info();
    ShowStoredNetwork(*model, out);
  }
  if (*backup) rc = BackupCommand(*model, context, backupFile);
  if (*restore) rc = RestoreCommand(*model, context, restoreFile, firmware.force);
  if (*update) rc = model->Update(firmware);
  if (*verify) rc = model->Verify(firmware);
  if (*erase) rc = model->Erase();
  if (*transmit) rc = model->Transmit(values);
  if (g_interrupted) {
    // The request under way was finished; the probe is left in its loader.
    model->Abandon();
    const std::string state = "interrupted: " + model->InterruptedState(commandName);
    out.Note(state);
    // The error is added only when the command reported none, so an interrupted JSON run always
    // carries one error.
    if (!out.HasError()) out.Error(state);
    return out.Finish(kExitInterrupted);
  }
  // Finish ends the session the usual way: the firmware starts unless --stay-in-loader was given.
  model->Finish();
  return out.Finish(rc);
}

}  // namespace pxr::cli

namespace pxr::cli {

// Reads the setup block at the layout's setupBlockAddress through the model's flash. If the read
// fails, all five keys are null and a note is printed. Otherwise the keys are filled only when the
// block holds a stored configuration, and null when it is erased or holds something else.
void ShowStoredNetwork(ModelCommands& model, Output& out) {
  StoredNetwork stored;
  const int32_t rc = ReadStoredNetwork(model.Flash(), model.Layout().setupBlockAddress, stored);
  auto& r = out.Result();
  if (rc != status::kOk) {
    out.Note("the stored network configuration cannot be read: " + std::string(StatusText(rc)));
    for (const char* key : {"pxr_ip", "subnet_mask", "gateway", "host_ip", "config_file"}) {
      r[key] = nullptr;
    }
    return;
  }
  const bool stored_ = stored.state == SetupBlockState::kStored;
  const std::pair<const char*, const std::string*> fields[] = {{"pxr_ip", &stored.pxrIp},
                                                               {"subnet_mask", &stored.subnetMask},
                                                               {"gateway", &stored.gateway},
                                                               {"host_ip", &stored.hostIp},
                                                               {"config_file", &stored.configFile}};
  for (const auto& [key, text] : fields) {
    if (stored_) {
      r[key] = ProbeText(*text);
    } else {
      r[key] = nullptr;
    }
  }
  // setup_block is set only after a successful read.
  r["setup_block"] = stored.state == SetupBlockState::kStored   ? "stored"
                     : stored.state == SetupBlockState::kErased ? "erased"
                                                                : "unknown";
  // With JSON the result object alone carries the values; the lines below are for text output.
  if (out.Json()) return;
  if (!stored_) {
    std::printf("Stored network:  %s\n", stored.state == SetupBlockState::kErased
                                             ? "none (the setup block is erased)"
                                             : "none (the setup block holds something else)");
  } else {
    std::printf("PXR IP address:  %s\n", PrintableText(stored.pxrIp).c_str());
    std::printf("Subnet mask:     %s\n", PrintableText(stored.subnetMask).c_str());
    std::printf("Gateway:         %s\n", PrintableText(stored.gateway).c_str());
    std::printf("Host IP address: %s\n", PrintableText(stored.hostIp).c_str());
    std::printf("Config file:     %s\n", PrintableText(stored.configFile).c_str());
  }
  // stdout may be buffered when piped while stderr is not, so it is flushed to keep these lines
  // ahead of later status output.
  std::fflush(stdout);
}

// layout.sectors gives the erase order, and erased counts the sectors done from its start.
// Example: 5 sectors and erased 2 list sectors 0 and 1 as erased and name sector 2 as the first
// not erased. The clamp keeps order[erased] in range, since that branch runs only with erased
// below the size.
std::string ErasedSectors(const FlashLayout& layout, size_t erased, Output& out) {
  const std::span<const uint32_t> order = layout.sectors;
  erased = std::min(erased, order.size());
  auto& list = out.Result()["erased_sectors"] = nlohmann::ordered_json::array();
  for (size_t i = 0; i < erased; ++i) list.push_back(HexAddress(order[i]));
  if (erased == order.size()) return "all flash sectors were erased";
  const std::string text = erased == 0 ? std::string("no flash sector was erased")
                                       : "the flash sectors " + HexAddress(order[0]) + " to " +
                                             HexAddress(order[erased - 1]) + " were erased, " +
                                             HexAddress(order[erased]) + " and the later ones not";
  // A stopped command's failure is not printed (the frame says "interrupted" and the state
  // once), but what the erase did is said all the same.
  if (out.Interrupted()) out.Note(text);
  return text;
}

// The progress bar is ended before any message. A missing validity marker still counts as success
// and only adds the note that the probe will not start the firmware.
int VerifyCommand(ModelCommands& model, const ToolContext& context, const std::string& path) {
  Output& out = context.output;
  VerifyResult result;
  const int32_t rc = VerifyFirmware(model.Flash(), model.Layout(), model.Report(), path, result);
  context.status.EndBar();
  if (rc == status::kOk) {
    out.Say("Verified " + std::to_string(result.checkedBytes) + " bytes against " + path +
            (result.markerPresent ? "" : " (no validity marker: the probe will not start it)"));
    out.Result()["verified_bytes"] = result.checkedBytes;
    out.Result()["marker_present"] = result.markerPresent;
    return kExitOk;
  }
  // kIllegalData carries the first differing address and bytes; the formatted text is about 50
  // characters, well within the 96-byte buffer.
  if (rc == status::kIllegalData) {
    char where[96];
    std::snprintf(where, sizeof where, "verify failed at 0x%08X: flash 0x%02X, file 0x%02X",
                  result.mismatch.address, result.mismatch.flashByte, result.mismatch.expected);
    out.Error(where, rc, "run update --force");
  } else if (rc == status::kInvalidFirmware) {
    out.Error("invalid firmware file " + path, rc, "use a complete firmware file of this probe");
  } else {
    out.Error("verify failed: " + ProbeFailure(rc, "the probe's channel"), rc);
  }
  return kExitFailed;
}

// The identity written into the backup comes from the model; for session-based models the logic
// version is -1 unless the model has a logic device.
int BackupCommand(ModelCommands& model, const ToolContext& context, const std::string& path) {
  Output& out = context.output;
  BackupSummary summary;
  const int32_t rc =
      BackupFlash(model.Flash(), model.Layout(), model.Report(), model.Identity(), path, &summary);
  context.status.EndBar();
  if (rc == status::kOk) {
    out.Say("Backup of " + std::to_string(summary.flashBytes) + " bytes of flash (" +
            std::to_string(summary.dataBytes) + " bytes of data) written to " + path);
    out.Result()["file"] = path;
    out.Result()["flash_bytes"] = summary.flashBytes;
    out.Result()["data_bytes"] = summary.dataBytes;
    return kExitOk;
  }
  // Only the first failure is described as "nothing was written"; the other two messages say that
  // the partial file was removed, and kCancelled follows a Ctrl-C through the link's cancel flag.
  if (rc == status::kFileWrite) {
    out.Error("cannot write the backup file " + path + " (nothing was written)", rc,
              "choose a writable place");
  } else if (rc == status::kCancelled) {
    out.Error("backup stopped: the partial file was removed", rc);
  } else {
    out.Error("backup failed: " + ProbeFailure(rc, "the probe's channel") +
                  " (the partial file was removed)",
              rc, "run backup again");
  }
  return kExitFailed;
}

// The probe's serial text is passed, so RestoreBackupFile can refuse another probe's backup unless
// force is given.
int RestoreCommand(ModelCommands& model, const ToolContext& context, const std::string& path,
                   bool force) {
  Output& out = context.output;
  std::string why;
  FlashMismatch mismatch;
  const BackupIdentity identity = model.Identity();
  const int32_t rc = RestoreBackupFile(model.Flash(), model.Layout(), model.Report(), path,
                                       identity.serialText, force, why, &mismatch);
  context.status.EndBar();
  // These four codes are refusals before any write. Any other result, failed ones included, marks
  // the output as changed and calls ForgetVersions.
  const bool touched = rc != status::kNotABackup && rc != status::kBackupOutside &&
                       rc != status::kOtherProbe && rc != status::kInvalidFirmware;
  if (touched) {
    out.SetChanged();
    model.ForgetVersions();
  }
  if (rc == status::kOk) {
    out.Say("Restored " + path + "; the flash reads back as the backup");
    out.Result()["file"] = path;
    return kExitOk;
  }
  // The restore procedure's own explanation is preferred, and the status text is used only when it
  // gave none.
  const std::string reason = why.empty() ? std::string(StatusText(rc)) : why;
  switch (rc) {
    case status::kNotABackup:
    case status::kBackupOutside:
    case status::kInvalidFirmware:
      out.Error("cannot restore " + path + ": " + reason + " (nothing was touched)", rc,
                "give a backup file of this probe model");
      break;
    case status::kOtherProbe:
      out.Error("cannot restore " + path + ": " + reason + " (nothing was touched)", rc,
                "give --force to write another probe's backup (the setup block carries its "
                "MAC address)");
      break;
    case status::kIllegalData: {
      // The formatted text is about 86 characters, within the 120-byte buffer.
      char where[120];
      std::snprintf(where, sizeof where,
                    "the flash reads back otherwise than the backup at 0x%08X (flash 0x%02X, "
                    "backup 0x%02X)",
                    mismatch.address, mismatch.flashByte, mismatch.expected);
      out.Error(where, rc, "run restore again; the flash may be worn");
      break;
    }
    // Every other code, a cancelled restore included, may leave the flash partly written.
    default:
      out.Error("restore failed: " + ProbeFailure(rc, "the probe's channel") +
                    "; the flash may be partly written",
                rc, "run restore again");
  }
  return kExitFailed;
}

}  // namespace pxr::cli
