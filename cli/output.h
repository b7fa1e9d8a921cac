// Where a tool's results go: lines on standard output, or with --json exactly one JSON object
// for the whole command (on failure too), written through one JSON library. Messages for the
// user always go to standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pxr::cli {

class ConsoleStatus;

// Text from the probe as JSON text: each byte becomes the character of the same code (bytes are
// not UTF-8), so any byte sequence is valid JSON.
std::string ProbeText(std::string_view bytes);

class Output {
 public:
  Output(std::string tool, ConsoleStatus& status) : tool_(std::move(tool)), status_(status) {}

  void SetJson(bool json) { json_ = json; }
  bool Json() const { return json_; }
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  void SetCommand(std::string command) { result_["command"] = std::move(command); }
  // Once set, failures are still recorded for the JSON object but not printed: the program
  // says "interrupted" and the state once.
  void SetInterrupted(const std::atomic<bool>* interrupted) { interrupted_ = interrupted; }
  bool Interrupted() const { return interrupted_ != nullptr && *interrupted_; }
  const std::string& Tool() const { return tool_; }

  // A result line on standard output (nothing with --json: the object carries the results).
  void Say(const std::string& line);
  // "tool: message" on standard error.
  void Note(const std::string& message);
  // A failure: its message on standard error; the first one (with its status and what to do)
  // goes into the JSON object.
  void Error(const std::string& message, std::optional<int32_t> status = std::nullopt,
             const std::string& hint = {});
  // With --verbose: the status code of a failed step and what it means.
  void Verbose(const std::string& what, int32_t status, const char* meaning = nullptr);
  bool HasError() const { return result_.contains("error"); }

  // Keys of the JSON object (results, the probe's model and serial number, ...).
  nlohmann::ordered_json& Result() { return result_; }
  void SetChanged() { result_["changed"] = true; }

  // Ends the command: with --json the one object, with "outcome" from the exit status. Returns
  // the exit status.
  int Finish(int exitStatus);

 private:
  std::string tool_;
  ConsoleStatus& status_;
  bool json_ = false;
  bool verbose_ = false;
  bool finished_ = false;
  const std::atomic<bool>* interrupted_ = nullptr;
  nlohmann::ordered_json result_ = nlohmann::ordered_json::object();
};

}  // namespace pxr::cli
