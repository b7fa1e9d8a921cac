// The frame every probe tool runs in: the global options and their checks, the commands and
// their options, where the channel comes from, the confirmation before erasing, Ctrl-C, the
// status line and the output (lines or one JSON object). Each probe model supplies its commands
// (ModelCommands); pxr9tool, pxr9tool-ppc, pxr7tool and pxrtool are each a short main over
// RunProbeTool, so a command or option that means the same works the same in all of them.
//
// Exit status: 0 success, 1 the operation failed, 2 usage error, 3 could not connect,
// 130 interrupted (Ctrl-C).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "cli/common.h"
#include "cli/output.h"
#include "firmware/firmware_files.h"
#include "firmware/flash_backup.h"
#include "procedure/progress.h"
#include "setupdata/setup_block.h"

namespace pxr {
class FlashAccess;
}

namespace pxr::cli {

class ConsoleStatus;

// The options before the command.
struct GlobalOptions {
  std::string ip, port, channel, document, firmwareDir;
  std::string speedText;       // as given; empty when not given
  std::string model = "auto";  // --model (pxrtool)
  int attempts = 10;
  bool stayInLoader = false;
  bool verbose = false;
  bool trace = false;
  bool quiet = false;
  bool portGiven = false, ipGiven = false, channelGiven = false, documentGiven = false;
};

// The network configuration Transmit stores.
using NetworkValues = NetworkSetup;

// The options of update, verify and restore.
struct FirmwareOptions {
  std::string file;  // --file: this S-record file instead of the newest beside the program
  bool force = false;
  bool verify = false;
  bool gather = false;
  bool yes = false;  // restore: do not ask
};

// The commands of one probe model on one channel.
class ModelCommands {
 public:
  virtual ~ModelCommands() = default;

  // Finds the channel from the options or the stored values: false with a usage error text.
  virtual bool ResolveChannel(std::string& error) = 0;
  // The channel ("NETWORK 10.0.0.5", "/dev/ttyUSB0 at 115200 baud") and where it came from.
  virtual std::string Channel() const = 0;
  virtual std::string ChannelSource() const = 0;
  // The network configuration stored with the channel (settings or document) and its name
  // for messages ("the setup document lab.gdb"), before the options override it.
  virtual NetworkValues StoredNetworkValues() const = 0;
  virtual std::string NetworkValuesSource() const = 0;

  // update and verify, before the channel is resolved (which may ask the probe its model): a
  // firmware file that cannot be there fails here, before anything is sent.
  virtual int PrecheckFirmware(const FirmwareOptions&) { return 0; }
  // update and verify: finds the firmware file (--file, or the newest beside the program) before
  // anything is sent; an exit status, the failure said through Output.
  virtual int FindFirmware(const FirmwareOptions& options) = 0;
  // Opens the link and reads the identity: an exit status; the failure said through Output.
  virtual int Connect() = 0;
  virtual int Info() = 0;
  virtual int Update(const FirmwareOptions& options) = 0;
  virtual int Verify(const FirmwareOptions& options) = 0;
  virtual int Erase() = 0;
  virtual int Transmit(const NetworkValues& values) = 0;

  // What the commands written once for both models work with, after Connect.
  virtual FlashAccess& Flash() = 0;
  virtual const FlashLayout& Layout() const = 0;
  virtual Reporter& Report() = 0;
  virtual BackupIdentity Identity() const = 0;
  // After the flash was written: the loaded versions are no longer known.
  virtual void ForgetVersions() = 0;
  // "PXR7", "PXR9 (MPC85xx firmware)".
  virtual std::string ModelText() const = 0;

  // Stops the work at the next request (Ctrl-C).
  virtual void SetCancel(const std::atomic<bool>* cancel) = 0;
  // Closes the link and leaves the probe in its loader (after an interruption).
  virtual void Abandon() = 0;
  // Starts the firmware (unless told to stay in the loader) and closes the link.
  virtual void Finish() = 0;
  // What state an interrupted or failed command leaves the probe in.
  virtual std::string InterruptedState(const std::string& command) const;
};

// What the program tells its commands with.
struct ToolContext {
  const GlobalOptions& options;
  Output& output;
  ConsoleStatus& status;
  bool terminal;
};

struct ToolDescription {
  std::string name;         // "pxr7tool"
  std::string title;        // first line of --help
  std::string versionText;  // "(MPC85xx)" part of --version
  std::string probeName;    // "PXR9" or "PXR7": help texts
  bool network = true;      // --ip and --channel
  bool document = false;    // --document (a pxr7setup document)
  bool gather = false;      // update --gather
  std::string defaultSpeed = "115200";
  std::string eraseQuestion = "Erase/Check Flash?";
  std::function<std::unique_ptr<ModelCommands>(const ToolContext&)> make;
  // A tool that finds probes (pxrtool): --port and --ip may be given several times, --probe
  // SERIAL picks the candidate, --model, and the list command.
  bool finder = false;
  // list: one line (or JSON object) per candidate where a probe answers.
  std::function<int(const ToolContext&, const std::vector<std::string>& ports,
                    const std::vector<std::string>& ips)>
      list;
  // --probe: sets the options' channel to the candidate that answers with the serial number;
  // an exit status (3 naming the candidates tried when none does).
  std::function<int(const ToolContext&, const std::string& serial,
                    const std::vector<std::string>& ports, const std::vector<std::string>& ips,
                    GlobalOptions& options)>
      findProbe;
};

int RunProbeTool(int argc, char** argv, const ToolDescription& tool);

// The firmware file a command works with.
struct FirmwareChoice {
  std::string path;
  uint16_t version = 0;  // 0: the file's name carries no version
};

// --file (its version from a three-digit extension) or the newest BASENAME.nnn in the folder:
// false after saying which file is missing and where it was looked for.
bool ChooseFirmwareFile(const FirmwareFiles& files, std::string_view baseName,
                        const std::string& file, Output& out, FirmwareChoice& choice);

// A firmware older than the loaded one is loaded only with --force: false after saying so.
bool AllowedVersionChange(uint16_t loaded, uint16_t target, bool force, Output& out);

// The commands written once for both models, over ModelCommands.
// info's second part: the network configuration stored in the probe's setup block.
void ShowStoredNetwork(ModelCommands& model, Output& out);
// What a flash erase that may have stopped part-way erased: the first `erased` sectors of the
// layout's erase order. Puts their addresses in the result as "erased_sectors" and returns the
// text ("all flash sectors were erased", "no flash sector was erased", or "the flash sectors A
// to B were erased, C and the later ones not"); after Ctrl-C it also says that text at once.
std::string ErasedSectors(const FlashLayout& layout, size_t erased, Output& out);
// Compares the firmware sectors with the firmware file (the marker's slot excepted).
int VerifyCommand(ModelCommands& model, const ToolContext& context, const std::string& path);
int BackupCommand(ModelCommands& model, const ToolContext& context, const std::string& path);
int RestoreCommand(ModelCommands& model, const ToolContext& context, const std::string& path,
                   bool force);

// The serial speeds of the Speed list, as texts.
const std::vector<std::string>& SpeedTexts();

}  // namespace pxr::cli
