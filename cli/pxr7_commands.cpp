/*
 * Implements the PXR7 commands on the shared session commands: choosing the serial channel,
 * connecting to the probe's loader, reporting identity, updating firmware and logic, erasing flash
 * and the logic device, and writing the network setup block. ResolveChannel sets device_, speed_
 * and the document before Connect uses them. Connect records the newest firmware and logic
 * versions that Info and Update compare against. FindFirmware hands firmware_ to
 * ChooseFirmwareFile, and Update and Verify read it afterwards. Results and failures go through
 * out_, status texts through status_.
 */
#include "cli/pxr7_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "cli/console.h"
#include "cli/session_commands.h"
#include "cli/trace.h"
#include "firmware/firmware_files.h"
#include "firmware/flash_backup.h"
#include "firmware/pxr7_update.h"
#include "frontend/channel.h"
#include "frontend/private_profile.h"
#include "frontend/pxr7_session.h"
#include "frontend/settings.h"
#include "frontend/setup_document.h"
#include "link/port_map.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "logic/jedec.h"
#include "logic/logic_program.h"
#include "logic/update_files.h"
#include "os/file.h"
#include "os/serial_port.h"
#include "setupdata/pxr7_setup_block.h"
#include "setupdata/setup_block.h"

namespace pxr::cli {

namespace {

// Why a JEDEC file cannot be used, with its path.
std::string JedecProblem(const std::string& path) {
  // errno is read right after the failed open, so the message names why opening failed; a file
  // that opens is reported as an unusable fuse map instead.
  if (!File::Open(path, "rb"))
    return "cannot open logic file " + path + ": " + std::strerror(errno);
  return "the logic file " + path + " is not a usable JEDEC fuse map";
}

// A version as the three digits of a file name ("105").
std::string VersionDigits(uint16_t version) {
  // Only the last three digits, zero-padded: 7 gives "007", 1234 gives "234".
  char text[8];
  std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(version % 1000));
  return text;
}

class Pxr7Commands final : public SessionCommands<Pxr7Session> {
 public:
  // Members are built in declaration order, so notice_ exists before logic_ receives it. The
  // inherited session_ is built before both logic_ and flash_ take its loader.
  explicit Pxr7Commands(const ToolContext& context)
      : SessionCommands(context, true),
        context_(context),
        notice_(context.status, stderr, context.output.Tool().c_str()),
        logic_(session_.GetLoader(), session_.Report(), notice_),
        flash_(session_.GetLoader()) {}

  // The document (given or pxr7setup's most recent one), then the options.
  bool ResolveChannel(std::string& error) override {
    std::string document = options_.document;
    // With neither --document nor --port, pxr7setup's most recent document is used; when there is
    // none, the missing-channel error follows.
    const bool fromRecent = !options_.documentGiven && !options_.portGiven;
    if (fromRecent) document = MostRecentDocument();
    // A document that is given or found and cannot be loaded is an error, even when --port is also
    // given.
    if (options_.documentGiven || !document.empty()) {
      switch (LoadSetupDocument(document, document_)) {
        case DocumentResult::kOk:
          break;
        case DocumentResult::kCannotOpen:
          error = "cannot open the setup document " + document;
          return false;
        case DocumentResult::kUnexpectedFormat:
          error = document + ": " + kUnexpectedFileFormat;
          return false;
      }
      // ComName receives the document's port index plus one, so index 0 gives ComName(1); the
      // speed comes from the document's speed index.
      device_ = PortMap::ComName(document_.portIndex + 1);
      speed_ = pxr7::Link::SpeedOfIndex(document_.speedIndex);
      documentName_ = "the setup document " + document;
      source_ = (fromRecent ? "the most recent setup document " : "the setup document ") + document;
    } else if (!options_.portGiven) {
      error =
          "no channel: give --port PORT [--speed BAUD] or --document FILE.gdb (pxr7setup has "
          "no recent document in " +
          PrivateProfilePath() + ")";
      return false;
    }
    // --port replaces the document's port, but the document still supplies speed and network
    // values. With --port alone the speed stays 9600 unless --speed is given.
    if (options_.portGiven) {
      device_ = options_.port;
      source_ = "--port";
    }
    // --speed replaces any speed; std::stoul throws when the text has no leading digits.
    if (!options_.speedText.empty()) speed_ = static_cast<uint32_t>(std::stoul(options_.speedText));
    return true;
  }
  std::string Channel() const override {
    return device_ + " at " + std::to_string(speed_) + " baud";
  }
  std::string ChannelSource() const override { return source_; }
  NetworkValues StoredNetworkValues() const override {
    // Without a loaded document all five values are empty strings.
    if (documentName_.empty()) return {"", "", "", "", ""};
    const SetupDocument& d = document_;
    return {d.pxrIp, d.subnetMask, d.gateway, d.hostIp, d.configFile};
  }
  std::string NetworkValuesSource() const override {
    return documentName_.empty() ? std::string("the defaults") : documentName_;
  }

  int Connect() override {
    const std::string channel = Channel();
    const int32_t result =
        session_.Connect(device_, speed_, BeginConnect(channel), OnFailedAttempt());
    // A reply from the other model is left to OtherModelAnswered. A serial-configuration failure
    // with a recorded port error gets the port's own reason. Anything else gets the probe-failure
    // text and a hint.
    if (!session_.Connected()) {
      if (OtherModelAnswered(result, "PXR7", "PXR9", "pxr9tool")) return kExitNoConnection;
      if (result == status::kSerialConfig && session_.Port().LastError() != PortError::kNone) {
        out_.Error("Cannot connect to PXR loader! " + PortFailure(session_.Port()), result);
      } else {
        out_.Error("Cannot connect to PXR loader! " + ProbeFailure(result, channel), result,
                   "check the cable, the power and the speed, and that the probe runs its loader");
      }
      return kExitNoConnection;
    }
    // Kept for Info and Update, which compare them with the probe's loaded versions.
    newestVersion_ = session_.NewestFirmware();
    newestLogic_ = session_.NewestLogic();
    Connected("pxr7");
    return kExitOk;
  }

  FlashAccess& Flash() override { return flash_; }
  const FlashLayout& Layout() const override { return Pxr7FlashLayout(); }
  void ForgetVersions() override { session_.ForgetLoadedVersions(); }
  std::string ModelText() const override { return "PXR7"; }

  int Info() override {
    const ProbeIdentity& id = session_.Identity();
    IdentityResults(newestVersion_, session_.FirmwarePath(newestVersion_));
    auto& r = out_.Result();
    // The JSON object gets each logic version twice, formatted and raw; the text lines appear only
    // without --json.
    r["loaded_logic_version"] = FormatVersion(id.logicVersion);
    r["newest_logic_version"] = FormatVersion(newestLogic_);
    r["loaded_logic_version_raw"] = id.logicVersion;
    r["newest_logic_version_raw"] = newestLogic_;
    if (!out_.Json()) {
      IdentityLines(newestVersion_, session_.FirmwarePath(newestVersion_), 23);
      std::printf("Loaded logic version:  %s\n", FormatVersion(id.logicVersion).c_str());
      std::printf("Newest logic version:  %s\n", FormatVersion(newestLogic_).c_str());
      std::fflush(stdout);
    }
    return kExitOk;
  }

  int FindFirmware(const FirmwareOptions& options) override {
    return ChooseFirmwareFile(session_.Files(), Pxr7Session::kFirmwareBaseName, options.file, out_,
                              firmware_)
               ? kExitOk
               : kExitFailed;
  }

  // The older dialog's Update: the firmware step when its versions differ, then the logic
  // sequence when the logic versions differ and the firmware step passed or was not needed,
  // then the identity again. Both files are read and checked before anything is erased.
  int Update(const FirmwareOptions& options) override {
    int32_t result = status::kOk;
    const ProbeIdentity before = session_.Identity();
    const uint16_t target = firmware_.version;
    out_.Result()["from_version"] = FormatVersion(before.firmwareVersion);
    out_.Result()["to_version"] = FormatVersion(target);
    if (!AllowedVersionChange(before.firmwareVersion, target, options.force, out_)) {
      return kExitFailed;
    }
    // Firmware is loaded when forced, when the file name carries no version (target 0), or when
    // the versions differ; logic only when a logic file exists. Example: loaded firmware 105 and
    // logic 2, target 105, newest logic 3, no --force. The firmware step is skipped and only logic
    // is loaded.
    const bool firmwareStep = options.force || target == 0 || target != before.firmwareVersion;
    const bool logicStep =
        newestLogic_ != 0 && (options.force || newestLogic_ != before.logicVersion);
    std::string logicPath;
    if (newestLogic_ == 0) {
      out_.Note("no logic file " + std::string(pxr7::JedecBaseName(before.serialText)) +
                ".nnn in " + session_.Files().PlacesText() + ": the logic device is left as it is");
    } else if (logicStep) {
      logicPath =
          session_.Files().FirmwarePath(pxr7::JedecBaseName(before.serialText), newestLogic_);
    }
    // Both files are read and checked as the steps will read them, before anything is erased.
    const pxr7::UpdateFiles plan{firmwareStep, firmware_.path, logicStep, newestLogic_,
                                 before.serialText};
    const pxr7::UpdateFilesResult checked =
        pxr7::CheckUpdateFiles(plan, session_.Files(), session_.Report(), notice_);
    // A bad logic file stops the command before anything is erased. Without a logic path, the
    // message names the expected file with three version digits.
    if (checked == pxr7::UpdateFilesResult::kBadLogic) {
      out_.Error(logicPath.empty()
                     ? "no logic file " + std::string(pxr7::JedecBaseName(before.serialText)) +
                           "." + VersionDigits(newestLogic_) + " in " +
                           session_.Files().PlacesText()
                     : JedecProblem(logicPath),
                 status::kInvalidFirmware, "put a good logic file there; nothing was erased");
      status_.SetStatusText("Updating firmware and logic failed!");
      return kExitFailed;
    }
    if (firmwareStep) {
      out_.Say("Loading " + firmware_.path);
      pxr7::FirmwareVerify verify;
      pxr7::FlashOptions flashOptions;
      flashOptions.gather = options.gather;
      pxr7::FlashOutcome outcome;
      // A firmware file that failed the check is never sent and becomes kInvalidFirmware; that
      // outcome alone leaves the changed flag unset.
      result =
          checked == pxr7::UpdateFilesResult::kBadFirmware
              ? status::kInvalidFirmware
              : pxr7::FlashFirmwareFile(session_.GetLoader(), session_.Report(), firmware_.path,
                                        flashOptions, &outcome, options.verify ? &verify : nullptr);
      if (outcome.fellBack) {
        out_.Note(
            "the probe refused a gathered request: the rest of the file went one record "
            "per request");
      }
      out_.Result()["program_requests"] = outcome.programRequests;
      if (result != status::kInvalidFirmware) out_.SetChanged();
      if (result != status::kOk) {
        notice_.ShowMessage("Firmware update failed!");
        out_.Verbose("firmware", result);
        // A read-back difference is reported first, then an invalid file, then a link failure with
        // the state the interruption left.
        if (verify.differed) {
          out_.Error("the firmware sectors read back otherwise than programmed from " +
                         HexAddress(verify.firstDifference) +
                         " on; the validity marker was not written",
                     result, "the flash may be worn; run update --verify again");
        } else if (result == status::kInvalidFirmware) {
          out_.Error("invalid firmware file " + firmware_.path + " (nothing was erased)", result,
                     "use a complete firmware file of this probe");
        } else {
          out_.Error(ProbeFailure(result, Channel()) + "; " + InterruptedState("update"), result,
                     "run update again");
        }
      }
    } else {
      out_.Say("Firmware " + FormatVersion(target) + " is already loaded");
    }
    bool logicOk = true;
    // Logic is loaded only when the firmware step passed or was not needed.
    if (result == status::kOk && logicStep) {
      out_.Say("Loading " + logicPath);
      out_.SetChanged();
      logicOk = logic_.UpdateLogic(newestLogic_, before.serialText, session_.Files());
      if (!logicOk) out_.Error("the logic update failed", std::nullopt, "run update again");
    } else if (result == status::kOk && newestLogic_ != 0) {
      out_.Say("Logic " + FormatVersion(newestLogic_) + " is already loaded");
    }
    // The identity is read again only when both steps passed, so the reported versions come from
    // the probe itself.
    if (result == status::kOk && logicOk) result = session_.ReadIdentity();
    if (result == status::kOk && logicOk) {
      const ProbeIdentity& now = session_.Identity();
      // Target 0 leaves nothing to compare; otherwise a version mismatch fails the update even
      // though both steps succeeded.
      if (target == 0) {
        out_.Note("the file's name carries no version (.nnn): the version check is skipped");
      } else if (now.firmwareVersion != target) {
        status_.SetStatusText("Updating firmware and logic failed!");
        out_.Error("the probe reports version " + FormatVersion(now.firmwareVersion) +
                       " after loading " + FormatVersion(target) + " from " + firmware_.path,
                   status::kInvalidFirmware);
        return kExitFailed;
      }
      status_.SetStatusText("Updating firmware and logic passed!");
      out_.Say("Loaded version:        " + FormatVersion(now.firmwareVersion) +
               "\nLoaded logic version:  " + FormatVersion(now.logicVersion));
      out_.Result()["loaded_version"] = FormatVersion(now.firmwareVersion);
      out_.Result()["loaded_logic_version"] = FormatVersion(now.logicVersion);
      return kExitOk;
    }
    // A failed identity read arrives here without a stored error and gets the probe-failure text.
    if (result != status::kOk && !out_.HasError()) {
      out_.Error(ProbeFailure(result, Channel()), result);
    }
    // The loaded versions are dropped after a failed update, as after an erase.
    session_.ForgetLoadedVersions();
    status_.SetStatusText("Updating firmware and logic failed!");
    return kExitFailed;
  }

  int Verify(const FirmwareOptions&) override {
    return VerifyCommand(*this, context_, firmware_.path);
  }

  // "Erase Flash and EPLD": the logic part (enter, check, erase, leave), then the six flash
  // sectors whatever the logic part gave. A partial failure says what was erased.
  int Erase() override {
    status_.SetStatusText("Erasing Flash and EPLD ...");
    const bool logicOk = logic_.EraseLogicDevice();
    status_.SetStatusText("Erasing all flash sectors ...");
    int erased = 0;
    // The flash is erased even when the logic part failed, and the changed flag is set whatever
    // either part gave.
    const int32_t result = pxr7::EraseAllFlashSectors(session_.GetLoader(), &erased);
    out_.SetChanged();
    session_.ForgetLoadedVersions();
    out_.Result()["logic_erased"] = logicOk;
    // The count in erased goes to ErasedSectors, whose text joins any error message.
    const std::string flashText = ErasedSectors(Layout(), static_cast<size_t>(erased), out_);
    if (result == status::kOk && logicOk) {
      status_.SetStatusText("Erasing Flash and EPLD passed!");
      return kExitOk;
    }
    std::string what = logicOk ? "the logic device was erased" : "the logic device was not erased";
    what += "; " + flashText;
    if (result != status::kOk) {
      out_.Verbose("erase", result);
      what += ": " + ProbeFailure(result, Channel());
    }
    // The error carries a status only when the flash erase failed; a logic-only failure carries
    // none.
    out_.Error(what, result != status::kOk ? std::optional<int32_t>(result) : std::nullopt,
               "run erase again");
    status_.SetStatusText("Erasing Flash and EPLD failed!");
    return kExitFailed;
  }

  int Transmit(const NetworkValues& v) override {
    status_.SetStatusText("Writing setup data ....");
    const int32_t result = pxr7::WriteSetupBlock(session_.GetLoader(), v);
    // The outcome decides whether the probe counts as changed. kIllegalData means the data was
    // written but read back otherwise. kUnexpectedReply7 with a serial text under six characters
    // leaves the probe unchanged. Any other failure counts as changed.
    if (result == status::kOk) {
      out_.SetChanged();
      status_.SetStatusText("Writing setup data passed");
      return kExitOk;
    }
    status_.SetStatusText("Writing setup data failed!");
    if (result == status::kIllegalData) {
      out_.SetChanged();
      out_.Verbose("transmit", result, "the setup data read back differs from what was written");
      out_.Error("Transfer failed! the setup data read back from the probe differs", result);
    } else if (result == status::kUnexpectedReply7 && session_.Identity().serialText.size() < 6) {
      out_.Verbose("transmit", result);
      out_.Error("Transfer failed! the probe reported no serial number; nothing was erased",
                 result);
    } else {
      out_.SetChanged();
      out_.Verbose("transmit", result);
      out_.Error("Transfer failed! " + ProbeFailure(result, Channel()), result,
                 "run transmit again");
    }
    return kExitFailed;
  }

 private:
  // Held by reference, so the ToolContext must outlive these commands.
  const ToolContext& context_;
  ConsoleNotice notice_;
  pxr7::LogicProgrammer logic_;
  LoaderFlashAccess flash_;
  SetupDocument document_;
  std::string documentName_;
  std::string device_, source_;
  FirmwareChoice firmware_;
  uint32_t speed_ = 9600;
  uint16_t newestVersion_ = 0;
  uint16_t newestLogic_ = 0;
};

}  // namespace

// Callers see only the ModelCommands interface; Pxr7Commands stays inside this file.
std::unique_ptr<ModelCommands> MakePxr7Commands(const ToolContext& context) {
  return std::make_unique<Pxr7Commands>(context);
}

}  // namespace pxr::cli
