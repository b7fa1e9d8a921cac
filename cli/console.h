// Status line of the command-line tools: one line per status text; on a terminal the progress
// steps become one progress bar that redraws in place.
#pragma once

#include <cstdio>
#include <string>

#include "procedure/progress.h"

namespace pxr::cli {

class ConsoleStatus final : public StatusLine {
 public:
  ConsoleStatus(std::FILE* out, bool terminal, bool quiet)
      : out_(out), terminal_(terminal), quiet_(quiet) {}
  ~ConsoleStatus() override { EndBar(); }
  void SetStatusText(std::string_view text) override;
  void SetProgress(std::string_view label, unsigned percent, std::string_view text) override;
  // Ends an open progress bar line before other output.
  void EndBar();

 private:
  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  bool barOpen_ = false;
};

}  // namespace pxr::cli
