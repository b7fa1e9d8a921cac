/*
 * Implements the PXR9 commands for one build profile on top of a probe session. ResolveChannel
 * must run first: it sets spec_ and source_, which Connect then opens. Connect also records the
 * newest firmware file's version and asks the probe which firmware family it runs. FindFirmware
 * fills firmware_, and Update and Verify then read it. Update, Erase and Transmit work through the
 * session's loader and report through out_ and status_, forgetting the cached versions whenever
 * flash may have changed.
 */
#include "cli/pxr9_commands.h"

#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/session_commands.h"
#include "cli/trace.h"
#include "firmware/firmware_files.h"
#include "firmware/flash_check.h"
#include "firmware/update.h"
#include "frontend/channel.h"
#include "frontend/model_detect.h"
#include "frontend/probe_session.h"
#include "frontend/settings.h"
#include "link/status.h"
#include "loader/flash_access.h"
#include "os/clock.h"
#include "os/serial_port.h"
#include "procedure/text_file.h"

namespace pxr::cli {

// Only the family code decides the key. Any profile that shares the PPC profile's family code gets
// "pxr9-ppc", and every other profile gets "pxr9". Connect derives its own profile the same way.
const char* Pxr9ModelKey(const BuildProfile& profile) {
  return profile.familyCode == kPpcProfile.familyCode ? "pxr9-ppc" : "pxr9";
}

namespace {

class Pxr9Commands final : public SessionCommands<ProbeSession> {
 public:
  // makeStore may be empty, as pxrtool passes for the PPC profile. Transmit then hands
  // TransmitSetup no store and lists no files.
  Pxr9Commands(const ToolContext& context, const BuildProfile& profile,
               ConfigurationStoreFactory makeStore)
      : SessionCommands(context, false, profile),
        context_(context),
        profile_(profile),
        makeStore_(makeStore) {}

  bool ResolveChannel(std::string& error) override {
    if (options_.ipGiven) {
      source_ = "--ip";
      spec_ = "NETWORK " + options_.ip;
    } else if (options_.portGiven) {
      source_ = "--port";
      spec_ = options_.port + " " + (options_.speedText.empty() ? "115200" : options_.speedText);
    } else if (options_.channelGiven) {
      source_ = "--channel";
      spec_ = options_.channel;
    } else if (!HasSetupSettings(profile_.settingsSection)) {
      // The stored channel only where pxr9setup (or a tool) has stored one: a fresh account
      // never talks to the built-in default address.
      error = "no channel: give --ip ADDR, --port PORT [--speed BAUD] or --channel SPEC (no " +
              std::string(profile_.programName) + " settings in " + SettingsLocation() + ")";
      return false;
    } else {
      // The stored port and speed are indexes. ChannelText turns them, together with the stored
      // address, into the same kind of spec text that the options produce.
      const SetupSettings stored = LoadSetupSettings(profile_.settingsSection);
      source_ = "the " + std::string(profile_.programName) + " settings";
      spec_ = ChannelText(stored.portIndex, stored.speedIndex, stored.pxrIp);
    }
    return true;
  }
  std::string Channel() const override { return spec_; }
  std::string ChannelSource() const override { return source_; }
  // The settings are read again on each call rather than cached, so values stored since the start
  // are seen.
  NetworkValues StoredNetworkValues() const override {
    const SetupSettings s = LoadSetupSettings(profile_.settingsSection);
    return {s.pxrIp, s.subnetMask, s.gateway, s.hostIp, s.configFile};
  }
  std::string NetworkValuesSource() const override {
    return "the " + std::string(profile_.programName) + " settings";
  }

  // Needs ResolveChannel to have set spec_ first, because both the connect call and every error
  // message use it.
  int Connect() override {
    const int32_t result = session_.Connect(spec_, BeginConnect(spec_), OnFailedAttempt());
    if (!session_.Connected()) {
      // When OtherModelAnswered reports true for this result, no further error is printed here and
      // the tool exits with no connection.
      if (OtherModelAnswered(result, "PXR9", "PXR7", "pxr7tool")) return kExitNoConnection;
      if (result == status::kSerialConfig) {
        out_.Error(PortFailure(session_.Port()), result);
      } else if (result == status::kInvalidArgument) {
        out_.Error("unusable channel \"" + spec_ + "\" (unknown port name or address)", result);
      } else {
        out_.Error(ProbeFailure(result), result,
                   "check the cable and the power, and that the probe runs its loader");
      }
      return kExitNoConnection;
    }
    // Kept for Info and Versions, which report it next to the loaded version.
    newestVersion_ = session_.NewestFirmware();
    // The firmware's family says which profile fits the probe (read-only identity request).
    const DetectedProbe probe = DetectPxr9Profile(session_.GetLink(), clock_);
    // When detection fails, detected_ stays kUnknown. ModelText then says no firmware is loaded,
    // and no mismatch note is given.
    if (probe.status == status::kOk) detected_ = probe.profile;
    const Pxr9Profile mine =
        profile_.familyCode == kPpcProfile.familyCode ? Pxr9Profile::kPpc : Pxr9Profile::kMpc85xx;
    // A mismatch between the firmware family and this build's profile only adds a note. The
    // connection still counts as made and Connect returns kExitOk.
    if (detected_ != Pxr9Profile::kUnknown && detected_ != mine) {
      out_.Note(std::string("the probe runs ") +
                (detected_ == Pxr9Profile::kPpc ? "PPC6xx/7xx firmware: pxr9tool-ppc"
                                                : "MPC85xx firmware: pxr9tool") +
                " fits it (or pxrtool, which finds out itself)");
    }
    Connected(Pxr9ModelKey(profile_));
    return kExitOk;
  }

  // flash_ is bound to the session's loader when the object is built, so every flash access goes
  // through the same loader as Update and Erase.
  FlashAccess& Flash() override { return flash_; }
  const FlashLayout& Layout() const override { return Pxr9FlashLayout(); }
  void ForgetVersions() override { session_.ForgetLoadedVersions(); }
  // The text follows the detected firmware, not the build profile. A pxr9tool-ppc that finds
  // MPC85xx firmware reports "PXR9 (MPC85xx firmware)".
  std::string ModelText() const override {
    switch (detected_) {
      case Pxr9Profile::kMpc85xx:
        return "PXR9 (MPC85xx firmware)";
      case Pxr9Profile::kPpc:
        return "PXR9 (PPC6xx/7xx firmware)";
      default:
        return "PXR9 (no firmware loaded)";
    }
  }

  // The identity always goes into the JSON result. The text lines are printed only outside JSON
  // mode, and stdout is flushed so they appear before anything printed later.
  int Info() override {
    IdentityResults(newestVersion_, session_.NewestFirmwarePath());
    out_.Result()["target"] = profile_.targetText;
    if (!out_.Json()) {
      IdentityLines(newestVersion_, session_.NewestFirmwarePath(), 17);
      std::fflush(stdout);
    }
    return kExitOk;
  }

  // On success firmware_ holds the chosen file's path and version, which Update and Verify read.
  // It must run before them.
  int FindFirmware(const FirmwareOptions& options) override {
    return ChooseFirmwareFile(session_.Files(), profile_.firmwareBaseName, options.file, out_,
                              firmware_)
               ? kExitOk
               : kExitFailed;
  }

  // Loads the firmware file when its version differs from the loaded one (or always with
  // force; an older one only with force), optionally reads every programmed byte back, and
  // checks the version the probe reports.
  int Update(const FirmwareOptions& options) override {
    const std::string& path = firmware_.path;
    const uint16_t target = firmware_.version;
    // This is the version from the identity read at connect. Update re-reads the identity only
    // after loading.
    const uint16_t before = session_.Identity().firmwareVersion;
    out_.Result()["from_version"] = FormatVersion(before);
    out_.Result()["to_version"] = FormatVersion(target);
    if (!AllowedVersionChange(before, target, options.force, out_)) return kExitFailed;
    bool loaded = false;
    // A target of 0 means the file name carries no version, so the file is always loaded. For
    // example, with 261 loaded, a file of version 261 and no --force, the load is skipped and only
    // the identity check runs.
    if (options.force || target == 0 || target != before) {
      out_.Say("Loading " + path + " (version " + FormatVersion(target) + ")");
      const int32_t rc = pxr9::UpdateFirmware(session_.GetLoader(), session_.Report(), path);
      if (rc != status::kOk) {
        // An invalid file fails before anything is erased, so only other failures mark the flash
        // as changed; those may have left it partly written.
        if (rc != status::kInvalidFirmware) out_.SetChanged();
        status_.SetStatusText("Updating firmware failed!");
        // Drops the cached versions, so nothing later reports the version the probe had before the
        // failed load.
        session_.ForgetLoadedVersions();
        out_.Verbose("update", rc);
        if (rc == status::kInvalidFirmware) {
          out_.Error(
              "Firmware update failed! invalid firmware file " + path + " (nothing was erased)", rc,
              "use a complete firmware file of this probe");
        } else {
          out_.Error(
              "Firmware update failed! " + ProbeFailure(rc) + "; " + InterruptedState("update"), rc,
              "run update again");
        }
        return kExitFailed;
      }
      out_.SetChanged();
      loaded = true;
    }
    if (options.verify) {
      // Runs even when the load was skipped, so --verify also checks firmware that is already
      // loaded.
      if (const int rc = VerifyCommand(*this, context_, path); rc != kExitOk) return rc;
    }
    // Reads the identity again so the version check below sees what the probe now runs, not the
    // value cached at connect.
    const int32_t rc = session_.ReadIdentity();
    if (rc != status::kOk) {
      session_.ForgetLoadedVersions();
      status_.SetStatusText("Updating firmware failed!");
      out_.Error(ProbeFailure(rc), rc);
      return kExitFailed;
    }
    const uint16_t now = session_.Identity().firmwareVersion;
    if (target == 0) {
      out_.Note("the file's name carries no version (.nnn): the version check is skipped");
    } else if (now != target) {
      status_.SetStatusText("Updating firmware failed!");
      out_.Error("the probe reports version " + FormatVersion(now) + " after loading " +
                     FormatVersion(target) + " from " + path,
                 status::kInvalidFirmware);
      return kExitFailed;
    }
    status_.SetStatusText("Updating firmware passed!");
    out_.Say(loaded ? "Loaded version " + FormatVersion(now)
                    : "Nothing to do: version " + FormatVersion(now) +
                          " is loaded already (--force loads it again)");
    // Adds the loaded and newest versions to the JSON result only after the version check has
    // passed.
    Versions();
    return kExitOk;
  }

  // Reads back every byte the firmware file programs and compares (the four marker bytes at
  // the image's start excepted).
  int Verify(const FirmwareOptions&) override {
    return VerifyCommand(*this, context_, firmware_.path);
  }

  // Erase forgets the cached versions whatever the outcome, because any result may have removed
  // the firmware.
  int Erase() override {
    status_.SetStatusText("Erasing Flash ...");
    uint16_t crc = 0;
    uint32_t erased = 0;
    const int32_t rc =
        pxr9::EraseAndCheckFlash(session_.GetLoader(), session_.Report(), crc, &erased);
    session_.ForgetLoadedVersions();
    // Built before the branches, because it uses the count of erased sectors, and the failure
    // message needs it.
    const std::string flashText = ErasedSectors(Layout(), erased, out_);
    // Every result except kIllegalData marks the flash as changed. That result is treated as the
    // check stopping before anything was erased.
    if (rc != status::kIllegalData) out_.SetChanged();
    if (rc == status::kOk) {
      // 80 bytes is ample: the CRC is 16 bits, so the longest text is "Erasing Flash passed!
      // (CRC=65535)", which is 33 characters.
      char text[80];
      std::snprintf(text, sizeof text, "Erasing Flash passed! (CRC=%u)",
                    static_cast<unsigned>(crc));
      status_.SetStatusText(text);
      status_.EndBar();
      // The longest text is "CRC=65535 (0xFFFF)", 18 characters.
      char crcText[32];
      std::snprintf(crcText, sizeof crcText, "CRC=%u (0x%04X)", static_cast<unsigned>(crc),
                    static_cast<unsigned>(crc));
      out_.Say(crcText);
      out_.Result()["crc"] = crc;
      return kExitOk;
    }
    out_.Verbose("erase", rc);
    if (rc == status::kIllegalData) {
      status_.SetStatusText("Illegal data in boot/loader sectors detected!");
      out_.Error("the boot or loader sectors hold data where they must be blank", rc);
    } else {
      status_.SetStatusText("Erasing Flash failed!");
      out_.Error(ProbeFailure(rc) + "; " + flashText, rc, "run erase again");
    }
    return kExitFailed;
  }

  int Transmit(const NetworkValues& values) override {
    // With no factory, store is null. Then no files are listed and TransmitSetup receives nullptr.
    auto store = makeStore_ ? makeStore_(session_.GetLoader()) : nullptr;
    const std::string& configFile = values.configFile;
    // What will be stored, said before anything is written: a configuration can name any
    // readable file, and the user must see which.
    const bool storesFiles = store && ParseIpAddress(values.hostIp) == setup::kInvalidAddress;
    out_.Say("Storing: PXR IP " + values.pxrIp + ", subnet mask " + values.subnetMask +
             ", gateway " + values.gateway + ", configuration host " +
             (values.hostIp.empty() ? std::string("(none)") : values.hostIp) +
             ", configuration file name \"" + configFile + "\"");
    // A failed PrepareConfiguration only suppresses the file list. TransmitSetup below still runs
    // and reports its own result.
    if (storesFiles && store->PrepareConfiguration(configFile) == status::kOk) {
      auto list = nlohmann::ordered_json::array();
      for (const auto& [file, size] : store->PreparedFiles()) {
        out_.Say("  copies " + file + " (" + std::to_string(size) + " bytes) into the probe");
        list.push_back({{"file", file}, {"bytes", size}});
      }
      out_.Result()["stored_files"] = std::move(list);
    }
    status_.SetStatusText("Writing setup data ....");
    const int32_t rc = pxr9::TransmitSetup(session_.GetLoader(), values, store.get());
    if (rc == status::kOk) {
      out_.SetChanged();
      status_.SetStatusText("Writing setup data passed");
      return kExitOk;
    }
    status_.SetStatusText("Writing setup data failed!");
    // Only kIllegalData gets an extra explanation in the verbose output.
    out_.Verbose("transmit", rc,
                 rc == status::kIllegalData
                     ? "the setup data read back differs from what was written"
                     : nullptr);
    // Errors about the configuration or register files leave the changed flag alone. Read-back
    // mismatches and probe failures set it, since setup data may already have been written.
    switch (rc) {
      case status::kConfigTooLarge:
        out_.Error("Transfer failed! the configuration file " +
                       (configFile.empty() ? std::string("(none given)") : configFile) +
                       " cannot be read or is 64 KiB or larger",
                   rc);
        break;
      case status::kRegisterPath:
        out_.Error("Transfer failed! a register file named in the [REGS] section of " + configFile +
                       " cannot be read, its path is too long, or the register files exceed "
                       "64 KiB",
                   rc);
        break;
      case status::kIllegalData:
        out_.SetChanged();
        out_.Error("Transfer failed! the setup data read back from the probe differs", rc);
        break;
      default:
        out_.SetChanged();
        out_.Error("Transfer failed! " + ProbeFailure(rc) + "; " + InterruptedState("transmit"), rc,
                   "run transmit again");
    }
    return kExitFailed;
  }

 private:
  // Records both versions in the JSON result: the probe's version from the latest identity read,
  // and the newest firmware file's version found at Connect.
  void Versions() {
    out_.Result()["loaded_version"] = FormatVersion(session_.Identity().firmwareVersion);
    out_.Result()["newest_version"] = FormatVersion(newestVersion_);
  }

  // Adds the current channel spec to the shared failure text.
  std::string ProbeFailure(int32_t rc) const { return cli::ProbeFailure(rc, spec_); }

  // These are references: the context and the profile must outlive the commands object.
  const ToolContext& context_;
  const BuildProfile& profile_;
  ConfigurationStoreFactory makeStore_;
  std::string spec_, source_;
  FirmwareChoice firmware_;
  // session_ belongs to the base class, which is constructed before this member, so the loader
  // exists when flash_ binds to it.
  LoaderFlashAccess flash_{session_.GetLoader()};
  SteadyClock clock_;
  Pxr9Profile detected_ = Pxr9Profile::kUnknown;
  // Stays 0 until Connect has run.
  uint16_t newestVersion_ = 0;
};

}  // namespace

// The returned object keeps references to context and profile, so the caller must keep both alive
// while it is used.
std::unique_ptr<ModelCommands> MakePxr9Commands(const ToolContext& context,
                                                const BuildProfile& profile,
                                                ConfigurationStoreFactory makeStore) {
  return std::make_unique<Pxr9Commands>(context, profile, makeStore);
}

}  // namespace pxr::cli
