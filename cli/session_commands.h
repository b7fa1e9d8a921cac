// What the commands of both probe models do alike on their session (Pxr9 ProbeSession or
// Pxr7Session, which have the same shape): the session set up from the options, the connect
// attempts with their status lines, the identity in the output, the end of the command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/tool_frame.h"
#include "cli/trace.h"
#include "frontend/probe_session.h"
#include "frontend/settings.h"
#include "link/status.h"
#include "loader/identity.h"

namespace pxr::cli {

template <class Session>
class SessionCommands : public ModelCommands {
 public:
  // Every way out ends the session: the firmware started unless told otherwise, the link closed.
  ~SessionCommands() override { SessionCommands::Finish(); }
  void Finish() override {
    if (!session_.Connected()) return;
    if (!options_.stayInLoader) status_.SetStatusText("Starting firmware please wait....");
    session_.End();
    status_.EndBar();
  }
  void Abandon() override {
    session_.SetStayInLoader(true);
    session_.End();
    status_.EndBar();
  }
  void SetCancel(const std::atomic<bool>* cancel) override { session_.GetLink().SetCancel(cancel); }
  Reporter& Report() override { return session_.Report(); }
  BackupIdentity Identity() const override {
    const ProbeIdentity& id = session_.Identity();
    BackupIdentity backup;
    backup.serialText = id.serialText;
    backup.loaderVersion = id.loaderVersion;
    backup.firmwareVersion = id.firmwareVersion;
    backup.logicVersion = logicDevice_ ? id.logicVersion : -1;
    return backup;
  }

 protected:
  // sessionArgs: what the session takes before the status line and the firmware folder.
  template <class... Args>
  SessionCommands(const ToolContext& context, bool logicDevice, Args&&... sessionArgs)
      : options_(context.options),
        out_(context.output),
        status_(context.status),
        terminal_(context.terminal),
        logicDevice_(logicDevice),
        session_(std::forward<Args>(sessionArgs)..., context.status, context.options.firmwareDir),
        trace_(stderr) {
    LoadPortOverrides(session_.Ports());
    session_.SetStayInLoader(options_.stayInLoader);
    if (options_.trace) session_.GetLink().SetObserver(&trace_);
  }

  // The options of the connect attempts; says that the connection begins.
  ConnectOptions BeginConnect(const std::string& channel) {
    out_.Result()["channel"] = channel;
    status_.SetStatusText("Connecting to PXR Loader ...");
    ConnectOptions connect;
    connect.attempts = options_.attempts;
    connect.stopOnUnusableChannel = true;
    return connect;
  }
  // After each failed attempt: its status with --verbose, the next attempt on a terminal.
  AttemptObserver OnFailedAttempt() {
    return [this](int attempt, int32_t rc) {
      out_.Verbose("attempt " + std::to_string(attempt), rc);
      if (terminal_ && attempt < options_.attempts) {
        status_.SetStatusText("Connecting to PXR Loader ... attempt " +
                              std::to_string(attempt + 1) + " of " +
                              std::to_string(options_.attempts));
      }
    };
  }
  // The connection did not come about: the status line says so, and a loader that answered with
  // the other model's identity (result 0) is named. False when the caller reports result.
  bool OtherModelAnswered(int32_t result, const std::string& model, const std::string& otherModel,
                          const std::string& otherTool) {
    status_.SetStatusText("Connecting to PXR loader failed!");
    if (result != status::kOk) return false;
    out_.Error("There is no " + model +
                   " connected! (the loader answered with an identity of another probe model)",
               std::nullopt, "a " + otherModel + " answers " + otherTool);
    return true;
  }
  // The connection stands: the model and the serial number go into the output.
  void Connected(const std::string& modelKey) {
    out_.Result()["model"] = modelKey;
    out_.Result()["serial_number"] = ProbeText(session_.Identity().serialText);
    status_.SetStatusText("Connecting to PXR Loader passed!");
  }
  // info's identity keys both models have.
  // newestFile: the path of the newest firmware file, empty when there is none.
  void IdentityResults(uint16_t newestVersion, const std::string& newestFile) {
    const ProbeIdentity& id = session_.Identity();
    auto& r = out_.Result();
    r["mac_address"] = ProbeText(session_.MacAddress());
    r["loader_version"] = FormatVersion(id.loaderVersion);
    r["loaded_version"] = FormatVersion(id.firmwareVersion);
    r["newest_version"] = FormatVersion(newestVersion);
    r["loader_version_raw"] = id.loaderVersion;
    r["loaded_version_raw"] = id.firmwareVersion;
    r["newest_version_raw"] = newestVersion;
    r["newest_file"] = newestFile;
  }
  // info's lines both models have; width: the column of the values.
  void IdentityLines(uint16_t newestVersion, const std::string& newestFile, int width) {
    const ProbeIdentity& id = session_.Identity();
    const auto line = [width](const char* name, const std::string& value) {
      std::printf("%-*s%s\n", width, name, value.c_str());
    };
    line("Model:", ModelText());
    line("Serial number:", PrintableText(id.serialText));
    line("MAC address:", PrintableText(session_.MacAddress()));
    line("Loader version:", FormatVersion(id.loaderVersion));
    line("Loaded version:", FormatVersion(id.firmwareVersion));
    line("Newest version:", FormatVersion(newestVersion));
    line("Newest file:", OrNone(newestFile));
  }

  const GlobalOptions& options_;
  Output& out_;
  ConsoleStatus& status_;
  bool terminal_;
  bool logicDevice_;
  Session session_;
  FrameTrace trace_;
};

}  // namespace pxr::cli
