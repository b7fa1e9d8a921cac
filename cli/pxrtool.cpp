// pxrtool: one front door for both probe models. It finds out which model answers on the
// channel (without writing flash) and runs the command with that model's commands; `list`
// finds the probes on several ports and addresses at once, --probe picks one by serial number.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/console.h"
#include "cli/pxr7_commands.h"
#include "cli/pxr9_commands.h"
#include "cli/tool_frame.h"
#include "frontend/model_detect.h"
#include "frontend/probe_session.h"
#include "frontend/settings.h"
#include "link/port_map.h"
#include "link/status.h"
#include "os/clock.h"
#include "os/serial_port.h"
#include "os/serial_ports.h"
#include "setupdata/stored_configuration.h"

namespace pxr::cli {
namespace {

// Also the program name that Examine gives to each candidate's private Output.
constexpr char kTool[] = "pxrtool";
// Used wherever a serial channel has no speed of its own: in Candidate, Candidates and
// InnerContext.
constexpr char kDefaultSpeed[] = "115200";

// Only the MPC85xx profile gets a configuration store. MakeFor passes nullptr for the PPC profile.
std::unique_ptr<ConfigurationStore> MakeMpc85xxStore(pxr9::Loader& loader) {
  return std::make_unique<StoredConfiguration>(loader);
}

// A channel of the options: a network address, or a serial device and speed.
struct Candidate {
  std::string ip;
  std::string port;
  std::string speed = kDefaultSpeed;
  // Gives the address when there is one, otherwise the device name, for messages and lists.
  std::string Where() const { return ip.empty() ? port : ip; }
};

Candidate CandidateOf(const GlobalOptions& o) {
  Candidate c;
  if (o.ipGiven) {
    c.ip = o.ip;
  } else if (o.channelGiven) {
    const auto space = o.channel.find(' ');
    const std::string head = o.channel.substr(0, space);
    const std::string tail = space == std::string::npos ? "" : o.channel.substr(space + 1);
    if (head == "NETWORK") {
      c.ip = tail;
    } else {
      c.port = head;
      if (!tail.empty()) c.speed = tail;
    }
  } else {
    c.port = o.port;
    if (!o.speedText.empty()) c.speed = o.speedText;
  }
  return c;
}

// Finds out, read-only, which model answers on the candidate; the probe stays in its loader.
DetectedProbe Detect(const Candidate& c, int attempts) {
  // Over the network only a PXR9 is expected. The session is opened with the MPC85xx profile and
  // stays in the loader, and the firmware family is then asked for read-only.
  if (!c.ip.empty()) {
    ConsoleStatus quiet(stderr, false, true);
    ProbeSession session(kMpc85xxProfile, quiet);
    session.SetStayInLoader(true);
    ConnectOptions connect;
    connect.attempts = attempts;
    connect.stopOnUnusableChannel = true;
    DetectedProbe probe;
    probe.status = session.Connect("NETWORK " + c.ip, connect);
    if (!session.Connected()) {
      // Connect can return kOk without a connection. That case is mapped to kUnexpectedReply so
      // callers still see a failure.
      if (probe.status == status::kOk) probe.status = status::kUnexpectedReply;
      return probe;
    }
    SteadyClock clock;
    probe = DetectPxr9Profile(session.GetLink(), clock);
    // Ends the session before returning, so whatever runs next can open the channel afresh.
    session.End();
    return probe;
  }
  PortMap map;
  LoadPortOverrides(map);
  auto port = MakeSystemSerialPort(map);
  SteadyClock clock;
  // Serial detection needs no session: DetectSerialModel probes the port directly. std::stoul
  // throws when the speed text does not begin with a number.
  return DetectSerialModel(*port, clock, c.port, static_cast<uint32_t>(std::stoul(c.speed)),
                           attempts);
}

// Any model other than kPxr7 gets PXR9 commands. A PPC profile gets the PPC build profile with no
// store. Every other profile, kUnknown included, gets MPC85xx with the store factory.
std::unique_ptr<ModelCommands> MakeFor(const ToolContext& context, ProbeModel model,
                                       Pxr9Profile profile) {
  if (model == ProbeModel::kPxr7) return MakePxr7Commands(context);
  if (profile == Pxr9Profile::kPpc) return MakePxr9Commands(context, kPpcProfile, nullptr);
  return MakePxr9Commands(context, kMpc85xxProfile, &MakeMpc85xxStore);
}

// The model's commands once the model is known: given with --model, or found out on the
// channel when the command starts.
class DetectingCommands final : public ModelCommands {
 public:
  // inner_context_ is initialised by calling InnerContext, which writes inner_options_. This works
  // because inner_options_ and options_ are declared before inner_context_, so both exist when the
  // call runs.
  explicit DetectingCommands(const ToolContext& context)
      : context_(context),
        options_(context.options),
        inner_context_(InnerContext()),
        files_(context.options.firmwareDir.empty() ? FirmwareFiles()
                                                   : FirmwareFiles(context.options.firmwareDir)) {}

  // Picks the model from --model, or from the channel type, or by detecting it on the channel. It
  // then builds the inner commands and lets them resolve the same channel.
  bool ResolveChannel(std::string& error) override {
    if (!options_.ipGiven && !options_.portGiven && !options_.channelGiven) {
      error =
          "no channel: give --ip ADDR, --port PORT [--speed BAUD], --channel SPEC or "
          "--probe SERIAL (pxrtool list shows the probes it finds)";
      return false;
    }
    const Candidate candidate = CandidateOf(options_);
    // Only an explicit --model pxr7 is refused on a network channel. With the auto setting, a
    // network channel is taken as a PXR9 just below.
    if (!candidate.ip.empty() && options_.model == "pxr7") {
      error = "a PXR7 has no network channel: give --port PORT";
      return false;
    }
    ProbeModel model = ProbeModel::kNone;
    Pxr9Profile profile = Pxr9Profile::kUnknown;
    if (options_.model == "pxr7") {
      model = ProbeModel::kPxr7;
    } else if (options_.model == "pxr9") {
      model = ProbeModel::kPxr9, profile = Pxr9Profile::kMpc85xx;
    } else if (options_.model == "pxr9-ppc") {
      model = ProbeModel::kPxr9, profile = Pxr9Profile::kPpc;
    } else if (!candidate.ip.empty()) {
      model = ProbeModel::kPxr9;  // over the network only a PXR9 answers
    }
    if (model == ProbeModel::kNone ||
        (model == ProbeModel::kPxr9 && profile == Pxr9Profile::kUnknown)) {
      // Detection is capped at two attempts; for example, --attempts 5 gives 2, and 1 stays 1.
      const DetectedProbe probe = Detect(candidate, options_.attempts < 2 ? options_.attempts : 2);
      if (probe.status != status::kOk || probe.model == ProbeModel::kNone) {
        detectStatus_ = probe.status != status::kOk ? probe.status : status::kUnexpectedReply;
        where_ = candidate.Where();
        // inner_ stays null here. Connect later sees that, reports detectStatus_ for where_, and
        // returns the no-connection status.
        return true;  // Connect says it: the exit status of a connection that failed
      }
      model = probe.model;
      profile = probe.profile;
      // The two PXR9 profiles need different commands, so a PXR9 without firmware cannot be served
      // unless --model names the profile.
      if (model == ProbeModel::kPxr9 && profile == Pxr9Profile::kUnknown) {
        error = "the PXR9 on " + candidate.Where() +
                " has no firmware loaded, so its profile is unknown: give --model pxr9 "
                "(MPC85xx) or --model pxr9-ppc (PPC6xx/7xx)";
        return false;
      }
    }
    // This is the only place inner_ is created. Info, Update and the other forwarders below
    // dereference it unchecked, so they rely on Connect having succeeded first.
    inner_ = MakeFor(inner_context_, model, profile);
    return inner_->ResolveChannel(error);
  }
  // Before the inner commands exist, the channel is where_, which is set only when detection
  // failed.
  std::string Channel() const override { return inner_ ? inner_->Channel() : where_; }
  std::string ChannelSource() const override {
    return inner_ ? inner_->ChannelSource() : std::string("the options");
  }
  NetworkValues StoredNetworkValues() const override {
    return inner_ ? inner_->StoredNetworkValues() : NetworkValues{};
  }
  std::string NetworkValuesSource() const override {
    return inner_ ? inner_->NetworkValuesSource() : std::string("the defaults");
  }
  // Before the model is known: a --file that cannot be opened, or no firmware file of any
  // model that can answer on the channel, fails without a word to the probe.
  int PrecheckFirmware(const FirmwareOptions& options) override {
    FirmwareChoice choice;
    // With --file, only that file is checked, with no base name, so a file of any model is
    // accepted.
    if (!options.file.empty()) {
      return ChooseFirmwareFile(files_, "", options.file, context_.output, choice) ? kExitOk
                                                                                   : kExitFailed;
    }
    const Candidate candidate = CandidateOf(options_);
    std::vector<std::string> bases;
    // The base names follow --model. The auto setting over serial checks all three; auto over a
    // network checks the two PXR9 names; pxr9 checks PX9PQ3GD only; pxr9-ppc checks PX9COPGD only;
    // pxr7 checks PX7COPGD only.
    if (options_.model == "pxr7" || (options_.model == "auto" && candidate.ip.empty())) {
      bases.push_back("PX7COPGD");
    }
    if (options_.model != "pxr7" && options_.model != "pxr9-ppc") bases.push_back("PX9PQ3GD");
    if (options_.model != "pxr7" && options_.model != "pxr9") bases.push_back("PX9COPGD");
    std::string names;
    for (const std::string& base : bases) {
      // A nonzero result means a file of that base exists, and the first one found ends the check.
      if (files_.FindNewestFirmware(base) != 0) return kExitOk;
      // The names are collected only for the error message, joined as "A.nnn or B.nnn".
      names += (names.empty() ? "" : " or ") + base + ".nnn";
    }
    context_.output.Error(
        "no firmware file " + names + " in " + files_.PlacesText() + ": nothing to load",
        status::kInvalidFirmware,
        "put the firmware file there, give --firmware-dir DIR or --file FILE");
    return kExitFailed;
  }
  int FindFirmware(const FirmwareOptions& options) override {
    return inner_ ? inner_->FindFirmware(options) : kExitOk;
  }
  int Connect() override {
    if (!inner_) {
      // The channel goes into the JSON result even when no probe answered.
      context_.output.Result()["channel"] = where_;
      context_.output.Error(
          "no probe answers on " + where_ + " (" + ProbeFailure(detectStatus_, where_) + ")",
          detectStatus_, "check the cable and the power, and that the probe runs its loader");
      return kExitNoConnection;
    }
    return inner_->Connect();
  }
  int Info() override { return inner_->Info(); }
  int Update(const FirmwareOptions& options) override { return inner_->Update(options); }
  int Verify(const FirmwareOptions& options) override { return inner_->Verify(options); }
  int Erase() override { return inner_->Erase(); }
  int Transmit(const NetworkValues& values) override { return inner_->Transmit(values); }
  FlashAccess& Flash() override { return inner_->Flash(); }
  const FlashLayout& Layout() const override { return inner_->Layout(); }
  Reporter& Report() override { return inner_->Report(); }
  BackupIdentity Identity() const override { return inner_->Identity(); }
  void ForgetVersions() override { inner_->ForgetVersions(); }
  // Empty until the model is known.
  std::string ModelText() const override { return inner_ ? inner_->ModelText() : ""; }
  void SetCancel(const std::atomic<bool>* cancel) override {
    if (inner_) inner_->SetCancel(cancel);
  }
  void Abandon() override {
    if (inner_) inner_->Abandon();
  }
  void Finish() override {
    if (inner_) inner_->Finish();
  }
  std::string InterruptedState(const std::string& command) const override {
    return inner_ ? inner_->InterruptedState(command) : ModelCommands::InterruptedState(command);
  }

 private:
  // The inner commands see the options with pxrtool's default speed.
  ToolContext InnerContext() {
    inner_options_ = options_;
    if (inner_options_.speedText.empty() && inner_options_.portGiven) {
      inner_options_.speedText = kDefaultSpeed;
    }
    // The returned context refers to inner_options_, a member, so inner_context_ stays valid for
    // the object's whole life.
    return ToolContext{inner_options_, context_.output, context_.status, context_.terminal};
  }

  const ToolContext& context_;
  const GlobalOptions& options_;
  GlobalOptions inner_options_;
  ToolContext inner_context_;
  // Null until ResolveChannel knows the model.
  std::unique_ptr<ModelCommands> inner_;
  FirmwareFiles files_;
  // Set only when detection failed; Connect then reports it.
  int32_t detectStatus_ = status::kOk;
  std::string where_;
};

// What list learns of one candidate.
struct Listed {
  Candidate candidate;
  // True only after the model's commands connected, so a detected probe that then stops answering
  // still counts as not found.
  bool found = false;
  std::string text;  // the line, or why nothing answered
  nlohmann::ordered_json json;
};

// Detects the model, then reads the identity and the stored network configuration with that
// model's commands; the probe stays in its loader.
Listed Examine(const Candidate& candidate, const GlobalOptions& base) {
  Listed listed;
  listed.candidate = candidate;
  // One attempt per candidate keeps a scan of many ports short.
  const DetectedProbe probe = Detect(candidate, 1);
  if (probe.status != status::kOk || probe.model == ProbeModel::kNone) {
    listed.text =
        candidate.Where() + ": nothing answers (" +
        ProbeFailure(probe.status != status::kOk ? probe.status : status::kUnexpectedReply,
                     candidate.Where()) +
        ")";
    return listed;
  }
  // The options are rewritten so the model's commands connect to exactly this candidate through
  // --ip or --port, in one attempt, without trace, leaving the probe in its loader.
  GlobalOptions o = base;
  o.attempts = 1;
  o.stayInLoader = true;
  o.trace = false;
  o.ipGiven = !candidate.ip.empty();
  o.portGiven = !o.ipGiven;
  // Clearing these keeps a --channel spec or document from the command line from replacing this
  // candidate.
  o.channelGiven = o.documentGiven = false;
  o.ip = candidate.ip;
  o.port = candidate.port;
  o.speedText = candidate.speed;
  // Each candidate gets its own quiet status and its own JSON-mode Output, so threads examining in
  // parallel never share one. The PXR9 Info prints its lines only outside JSON mode.
  ConsoleStatus quiet(stderr, false, true);
  Output out(kTool, quiet);
  out.SetJson(true);
  ToolContext context{o, out, quiet, false};
  auto model = MakeFor(context, probe.model, probe.profile);
  std::string error;
  // An empty error means ResolveChannel succeeded and Connect failed.
  if (!model->ResolveChannel(error) || model->Connect() != kExitOk) {
    listed.text =
        candidate.Where() + ": " + (error.empty() ? "the probe stopped answering" : error);
    return listed;
  }
  model->Info();
  ShowStoredNetwork(*model, out);
  const std::string modelText = model->ModelText();
  model->Finish();
  listed.found = true;
  nlohmann::ordered_json& r = out.Result();
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (candidate.ip.empty()) {
    json["port"] = candidate.port;
  } else {
    json["ip"] = candidate.ip;
  }
  // Copies every result key except the per-command bookkeeping ones, so the list entry holds the
  // identity and the stored network values.
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (it.key() != "command" && it.key() != "outcome" && it.key() != "changed") {
      json[it.key()] = it.value();
    }
  }
  listed.json = std::move(json);
  // The serial number comes from detection. The versions come from the result keys; a missing key
  // gives an empty string through value's default.
  std::string line = candidate.Where() + ": " + modelText + ", serial " +
                     PrintableText(probe.serialText) + ", loader " +
                     r.value("loader_version", std::string()) + ", firmware " +
                     r.value("loaded_version", std::string());
  if (probe.model == ProbeModel::kPxr7) {
    line += ", logic " + r.value("loaded_logic_version", std::string());
  }
  listed.text = line;
  return listed;
}

// The candidates: the given ones, or the serial ports the system lists and the COM map's
// devices that exist.
std::vector<Candidate> Candidates(const std::vector<std::string>& ports,
                                  const std::vector<std::string>& ips, const GlobalOptions& o) {
  std::vector<Candidate> candidates;
  const std::string speed = o.speedText.empty() ? kDefaultSpeed : o.speedText;
  for (const auto& p : ports) candidates.push_back({"", p, speed});
  for (const auto& a : ips) candidates.push_back({a, "", speed});
  if (!candidates.empty()) return candidates;
  std::vector<std::string> devices;
  for (const auto& p : ListSerialPorts()) devices.push_back(p.device);
  if (SerialPortsUseTheMap()) {
    PortMap map;
    LoadPortOverrides(map);
    // Map numbers run from 1 up to kPorts inclusive.
    for (int n = 1; n <= PortMap::kPorts; ++n) {
      const std::string& device = map.Device(n);
      // The error_code overload makes an unreadable path count as absent instead of throwing.
      std::error_code ec;
      if (std::filesystem::exists(device, ec) &&
          std::find(devices.begin(), devices.end(), device) == devices.end()) {
        devices.push_back(device);
      }
    }
  }
  for (const auto& d : devices) candidates.push_back({"", d, speed});
  return candidates;
}

// One thread per candidate, with each thread writing only its own slot. The results therefore keep
// the candidates' order, and joining every thread before returning keeps the captured references
// valid.
std::vector<Listed> ExamineAll(const std::vector<Candidate>& candidates, const GlobalOptions& o) {
  std::vector<Listed> results(candidates.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < candidates.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = Examine(candidates[i], o); });
  }
  for (auto& t : threads) t.join();
  return results;
}

// Always returns kExitOk, even when nothing was found. JSON mode prints a single array of the
// found probes. Text mode prints one line per probe, and failed candidates only with -v.
int List(const ToolContext& context, const std::vector<std::string>& ports,
         const std::vector<std::string>& ips) {
  const std::vector<Listed> results =
      ExamineAll(Candidates(ports, ips, context.options), context.options);
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  int found = 0;
  for (const Listed& l : results) {
    if (l.found) {
      ++found;
      array.push_back(l.json);
      if (!context.output.Json()) std::printf("%s\n", l.text.c_str());
    } else if (context.options.verbose && !context.output.Json()) {
      std::printf("%s\n", l.text.c_str());
    }
  }
  if (context.output.Json()) {
    std::printf(
        "%s\n",
        array.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace).c_str());
  } else if (found == 0) {
    context.output.Note("no probe found on " + std::to_string(results.size()) + " candidate" +
                        (results.size() == 1 ? "" : "s") + " (-v lists them)");
  }
  std::fflush(stdout);
  return kExitOk;
}

// Every candidate is examined in full before choosing, and the first match in candidate order
// wins. The options are rewritten in place so the command that follows resolves that candidate's
// channel.
int FindProbe(const ToolContext& context, const std::string& serial,
              const std::vector<std::string>& ports, const std::vector<std::string>& ips,
              GlobalOptions& o) {
  const std::vector<Candidate> candidates = Candidates(ports, ips, o);
  const std::vector<Listed> results = ExamineAll(candidates, o);
  std::string tried;
  for (const Listed& l : results) {
    tried += (tried.empty() ? "" : ", ") + l.candidate.Where();
    // The serial number must match exactly. Candidates that answered with another serial number
    // are still listed in tried.
    if (!l.found || l.json.value("serial_number", std::string()) != serial) continue;
    o.ipGiven = !l.candidate.ip.empty();
    o.portGiven = !o.ipGiven;
    o.ip = l.candidate.ip;
    o.port = l.candidate.port;
    // A network candidate keeps the caller's speed text, since only serial channels use it.
    if (o.portGiven) o.speedText = l.candidate.speed;
    return kExitOk;
  }
  context.output.Error("no probe answers with serial number " + serial + " (tried: " +
                           (tried.empty() ? std::string("no candidates") : tried) + ")",
                       std::nullopt, "pxrtool list shows the probes it finds");
  return kExitNoConnection;
}

}  // namespace

int RunPxrTool(int argc, char** argv) {
  ToolDescription tool;
  tool.name = kTool;
  tool.title = "pxrtool - set up PXR9 and PXR7 probes";
  tool.versionText = "PXR9 and PXR7";
  tool.probeName = "PXR";
  tool.gather = true;
  tool.finder = true;
  // The commands are built before the model is known, so detection waits until ResolveChannel.
  tool.make = [](const ToolContext& context) {
    return std::make_unique<DetectingCommands>(context);
  };
  tool.list = &List;
  tool.findProbe = &FindProbe;
  return RunProbeTool(argc, argv, tool);
}

}  // namespace pxr::cli

// The exit status is whatever RunPxrTool returns.
int main(int argc, char** argv) {
  return pxr::cli::RunPxrTool(argc, argv);
}
