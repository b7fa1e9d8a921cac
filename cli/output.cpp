/*
 * Gathers a command's results as printed lines or as one JSON object, and sends messages to
 * standard error after closing any open progress bar. Finish writes the object once, filling keys
 * still missing.
 */
#include "cli/output.h"

#include "cli/console.h"
#include "link/status.h"

namespace pxr::cli {

// A byte of 0x80 or above becomes the two-byte UTF-8 form of the same code point: 0xE9 gives 0xC3
// 0xA9.
std::string ProbeText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

void Output::Say(const std::string& line) {
  if (json_) return;
  status_.EndBar();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Output::Note(const std::string& message) {
  status_.EndBar();
  std::fprintf(stderr, "%s: %s\n", tool_.c_str(), message.c_str());
  std::fflush(stderr);
}

// Printing is skipped once the interrupt flag is set, but storing is not; only the first error is
// kept.
void Output::Error(const std::string& message, std::optional<int32_t> status,
                   const std::string& hint) {
  if (interrupted_ == nullptr || !*interrupted_) Note(message);
  if (HasError()) return;
  nlohmann::ordered_json error = {{"status", nullptr}, {"message", message}, {"hint", nullptr}};
  if (status) error["status"] = *status;
  if (!hint.empty()) error["hint"] = hint;
  result_["error"] = std::move(error);
}

void Output::Verbose(const std::string& what, int32_t status, const char* meaning) {
  if (!verbose_ || status == status::kOk) return;
  Note(what + ": status " + std::to_string(status) + " (" +
       (meaning != nullptr ? meaning : StatusText(status)) + ")");
}

// A second call prints nothing. A nonzero exit without a stored error gets a generic one, and the
// dump escapes non-ASCII characters.
int Output::Finish(int exitStatus) {
  if (!json_ || finished_) return exitStatus;
  finished_ = true;
  if (!result_.contains("command")) result_["command"] = nullptr;
  result_["outcome"] = exitStatus == 0 ? "passed" : "failed";
  if (!result_.contains("changed")) result_["changed"] = false;
  if (exitStatus != 0 && !HasError()) {
    result_["error"] = {{"status", nullptr}, {"message", "failed"}, {"hint", nullptr}};
  }
  status_.EndBar();
  // Probe texts were mapped to characters already; anything else invalid is replaced.
  std::printf(
      "%s\n",
      result_.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace).c_str());
  std::fflush(stdout);
  return exitStatus;
}

}  // namespace pxr::cli
