// The bash completion script against the real programs: it offers what each program accepts,
// read from the program's own help, and nothing it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/run_process.h"

namespace pxr {
namespace {

// The words the completion offers for the command line words (the last one being completed).
std::vector<std::string> Offered(std::vector<std::string> words) {
  // The script sources the real completion file. It replaces _filedir so that file completion
  // shows up as the single word FILES. It replaces _init_completion so words, cword, cur and prev
  // come from TEST_WORDS, the last word being the one completed. It then prints COMPREPLY one word
  // per line.
  const std::string script =
      "source " PXR_SOURCE_DIR
      "/packaging/bash-completion/pxrtools\n"
      "_filedir() { COMPREPLY=(FILES); }\n"
      "_init_completion() { words=(\"${TEST_WORDS[@]}\"); cword=$((${#words[@]}-1));"
      " cur=${words[cword]}; prev=${words[cword-1]}; }\n"
      "TEST_WORDS=(\"$@\"); _pxrtools; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // With bash -c, the first word after the script becomes $0. So "completion" fills that slot, and
  // the test's words become "$@" and thus TEST_WORDS.
  words.insert(words.begin(), {"-c", script, "completion"});
  const test::ProcessResult r = test::RunProcess("/bin/bash", words);
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  // Empty lines are dropped, so an empty COMPREPLY gives an empty list.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Each case gives the command-line words, the words that must be offered and the words that must
// not. For example, pxr7tool offers --document but not --ip, pxr9tool the reverse, and the word
// after backup for pxrtool completes to files.
TEST(CompletionTest, OffersWhatEachProgramAccepts) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
  } cases[] = {
      {{PXR7TOOL_PATH, ""},
       {"info", "update", "verify", "erase", "transmit", "ports", "--document", "--port", "--speed",
        "--quiet", "--trace"},
       {"--ip", "--channel"}},
      {{PXR9TOOL_PATH, ""},
       {"info", "update", "verify", "erase", "transmit", "ports", "--ip", "--channel", "--port"},
       {"--document"}},
      {{PXR7TOOL_PATH, "--port", "COM1", "update", "--"}, {"--force", "--verify", "--json"}, {}},
      {{PXR9TOOL_PATH, "--ip", "127.0.0.1", "update", "--"},
       {"--force", "--verify", "--json"},
       {"--gather"}},
      {{PXR7TOOL_PATH, "info", "--"}, {"--json"}, {"--force"}},
      {{PXR7TOOL_PATH, "erase", "--"}, {"--yes", "--json"}, {}},
      {{PXR7TOOL_PATH, "transmit", "--"},
       {"--pxr-ip", "--subnet", "--gateway", "--host-ip", "--config-file", "--json"},
       {}},
      {{PXR9TOOL_PATH, "ports", "--"}, {"--map", "--json"}, {}},
      {{PXR7TOOL_PATH, "--speed", ""}, {"9600", "115200"}, {}},
      {{PXR9TOOL_PATH, "--port", "COM"}, {"COM1", "COM19"}, {"/dev/tty0", "/dev/tty63"}},
      {{PXRTOOL_PATH, ""},
       {"list", "backup", "restore", "info", "--probe", "--model", "--ip", "--port"},
       {"--document"}},
      {{PXRTOOL_PATH, "update", "--"}, {"--file", "--force", "--verify", "--gather"}, {}},
      {{PXRTOOL_PATH, "restore", "--"}, {"--yes", "--force", "--json"}, {}},
      {{PXRTOOL_PATH, "--model", ""}, {"auto", "pxr9", "pxr9-ppc", "pxr7"}, {}},
      {{PXRTOOL_PATH, "backup", "x"}, {"FILES"}, {}},
      {{PXR7TOOL_PATH, "update", "--"}, {"--gather", "--file"}, {}},
      {{PXRPING_PATH, "--"},
       {"--channel", "--count", "--size", "--trace", "--version"},
       {"--json"}},
      {{PXRSIM_PATH, "--"}, {"--model", "--pty", "--flash", "--wear"}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    // The words joined with spaces, so a failure shows the whole command line.
    for (const auto& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    const std::vector<std::string> offered = Offered(c.words);
    for (const auto& w : c.offered) EXPECT_TRUE(Has(offered, w)) << w;
    for (const auto& w : c.notOffered) EXPECT_FALSE(Has(offered, w)) << w;
  }
}

}  // namespace
}  // namespace pxr
