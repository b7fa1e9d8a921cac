#include "cli/console.h"

#include <algorithm>
#include <cstdlib>

#include "link/terminal.h"

namespace pxr::cli {

namespace {

// The time left is guessed only after this much of a step.
constexpr double kEstimateAfterSeconds = 0.5;

std::string Amount(uint64_t bytes) {
  char text[32];
  if (bytes >= 10u << 20) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
  } else {
    std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / 1024);
  }
  return text;
}

}  // namespace

ConsoleStatus::ConsoleStatus(std::FILE* out, bool terminal, bool quiet, int width)
    : out_(out), quiet_(quiet) {
  const char* term = std::getenv("TERM");
  terminal_ = terminal && !(term != nullptr && std::string_view(term) == "dumb");
  width_ = width > 0 ? width : (terminal_ ? TerminalColumns(out) : 80);
}

std::string PrintableText(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

void ConsoleStatus::EndBar() {
  if (barOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
    barOpen_ = false;
  }
}

void ConsoleStatus::SetStatusText(std::string_view text) {
  if (quiet_) return;
  // A procedure may set the same text twice in a row (a failure at its step and at its end):
  // the console says it once.
  if (!barOpen_ && text == lastText_) return;
  lastText_ = std::string(text);
  EndBar();
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(out_);
}

void ConsoleStatus::SetProgress(std::string_view label, unsigned percent, std::string_view text,
                                uint64_t done, uint64_t total) {
  // After a failure the step's last progress report would read as if it went on.
  if (lastText_.ends_with("failed!")) return;
  if (!terminal_) {
    SetStatusText(text);
    return;
  }
  if (quiet_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!barOpen_ || barLabel_ != label) {
    barLabel_ = std::string(label);
    barStart_ = now;
    barStartDone_ = done;
  }
  const double seconds = std::chrono::duration<double>(now - barStart_).count();
  // What the step did since its bar began, per second: the rate and the time left follow the
  // amount the procedure counts (the image's bytes of a firmware update, sectors of an erase).
  const double perSecond = seconds > 0.2 && done > barStartDone_
                               ? static_cast<double>(done - barStartDone_) / seconds
                               : 0;
  // Behind the bar: the amount done (bytes from 4 KiB on, else units), the rate of bytes, the
  // time so far and the time left.
  std::string tail;
  char part[64];
  if (total >= 4096) {
    tail = Amount(done) + " of " + Amount(total);
    if (perSecond > 0) tail += ", " + Amount(static_cast<uint64_t>(perSecond)) + "/s";
  } else if (total > 0) {
    std::snprintf(part, sizeof part, "%llu of %llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    tail = part;
  }
  std::snprintf(part, sizeof part, "%s%.1f s", tail.empty() ? "" : ", ", seconds);
  tail += part;
  if (perSecond > 0 && total > done && seconds >= kEstimateAfterSeconds) {
    std::snprintf(part, sizeof part, ", %.0f s left",
                  static_cast<double>(total - done) / perSecond);
    tail += part;
  }
  const unsigned shown = percent > 100 ? 100 : percent;
  // The bar takes what the terminal's width leaves, 10 to 40 characters.
  const int fixed = static_cast<int>(label.size() + tail.size()) + 10;
  const int barWidth = std::clamp(width_ - fixed, 10, 40);
  const int filled = static_cast<int>(shown) * barWidth / 100;
  std::fprintf(out_, "\r\033[K%.*s [%s%s] %3u%%  %s", static_cast<int>(label.size()), label.data(),
               std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(barWidth - filled), ' ').c_str(), shown,
               tail.c_str());
  std::fflush(out_);
  barOpen_ = true;
}

}  // namespace pxr::cli
