#include "cli/console.h"

namespace pxr::cli {

void ConsoleStatus::EndBar() {
  if (barOpen_) {
    std::fputc('\n', out_);
    std::fflush(out_);
    barOpen_ = false;
  }
}

void ConsoleStatus::SetStatusText(std::string_view text) {
  if (quiet_) return;
  EndBar();
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(out_);
}

void ConsoleStatus::SetProgress(std::string_view label, unsigned percent, std::string_view text) {
  if (!terminal_) {
    SetStatusText(text);
    return;
  }
  if (quiet_) return;
  constexpr unsigned kWidth = 30;
  const unsigned shown = percent > 100 ? 100 : percent;
  const unsigned filled = shown * kWidth / 100;
  std::fprintf(out_, "\r\033[K%.*s [%s%s] %3u%%", static_cast<int>(label.size()), label.data(),
               std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(), shown);
  std::fflush(out_);
  barOpen_ = true;
}

}  // namespace pxr::cli
