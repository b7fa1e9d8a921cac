// The command-line status line: plain lines off a terminal, one redrawn progress bar on one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/console.h"
#include "procedure/progress.h"

namespace pxr {
namespace {

// Texts as they come from a procedure: a number alone is a progress step of 100 (through
// ShowProgress), anything else a status text.
std::string Capture(bool terminal, bool quiet, const std::vector<std::string>& texts) {
  std::FILE* f = std::tmpfile();
  {
    cli::ConsoleStatus status(f, terminal, quiet, 80);
    ProgressState progress;
    for (const auto& t : texts) {
      if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
        ShowProgress(progress, status, "Erasing Flash ...", static_cast<uint32_t>(std::stoul(t)),
                     100);
      } else {
        status.SetStatusText(t);
      }
    }
  }
  std::rewind(f);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

const std::vector<std::string> kTexts = {"Erasing Flash ...", "50", "100", "Erasing Flash passed!"};

TEST(ConsoleStatusTest, PlainLinesOffATerminal) {
  EXPECT_EQ(Capture(false, false, kTexts),
            "Erasing Flash ...\nErasing Flash ... ( 50% )\nErasing Flash ... ( 100% )\n"
            "Erasing Flash passed!\n");
  EXPECT_EQ(Capture(false, true, kTexts), "");
}

TEST(ConsoleStatusTest, ProgressBarOnATerminal) {
  const std::string out = Capture(true, false, kTexts);
  // 80 columns: the label, the bar, the percentage, then done of total and the time.
  // The bar takes what the texts leave: 37 and 36 characters here.
  const std::string half = "\r\033[KErasing Flash ... [" + std::string(18, '#') +
                           std::string(19, ' ') + "]  50%  50 of 100, 0.0 s";
  const std::string full =
      "\r\033[KErasing Flash ... [" + std::string(36, '#') + "] 100%  100 of 100, 0.0 s";
  EXPECT_EQ(out, "Erasing Flash ...\n" + half + full + "\nErasing Flash passed!\n");
  // A bar still open at the end is closed with a line end.
  EXPECT_EQ(Capture(true, false, {"1"}).back(), '\n');
  // A status text that looks like a percentage is a status text all the same.
  EXPECT_EQ(Capture(true, false, {"Odd ( 5% )"}), "Odd ( 5% )\n");
}

TEST(ConsoleStatusTest, ADumbTerminalGetsPlainLines) {
  static char dumb[] = "TERM=dumb";
  static char none[] = "TERM=";
  putenv(dumb);
  EXPECT_EQ(Capture(true, false, {"50"}), "Erasing Flash ... ( 50% )\n");
  putenv(none);
}

// The amount behind the bar (the image's bytes of an update), its rate since the bar began and,
// after half a second, the time left at that rate.
TEST(ConsoleStatusTest, TheBarShowsTheAmountItsRateAndTheTimeLeft) {
  std::FILE* f = std::tmpfile();
  {
    cli::ConsoleStatus status(f, true, false, 120);
    const std::string label = "Firmware: Programming Flash ...";
    status.SetProgress(label, 10, label + " ( 10% )", 100 << 10, 1000 << 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    status.SetProgress(label, 30, label + " ( 30% )", 300 << 10, 1000 << 10);
  }
  std::rewind(f);
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  const std::string out(buf, n);
  const std::string last = out.substr(out.rfind("\r"));
  EXPECT_NE(last.find("]  30%  300 KiB of 1000 KiB, "), std::string::npos) << last;
  // 200 KiB in 0.6 s or a little more: at most 333 KiB/s, so at least 2 s for the 700 KiB left.
  unsigned rate = 0, seconds = 0;
  const size_t at = last.find("KiB of 1000 KiB, ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(last.c_str() + at, "KiB of 1000 KiB, %u KiB/s", &rate), 1) << last;
  EXPECT_GT(rate, 0u);
  EXPECT_LE(rate, 333u);
  const size_t left = last.rfind(", ");
  ASSERT_EQ(std::sscanf(last.c_str() + left, ", %u s left", &seconds), 1) << last;
  EXPECT_GE(seconds, 2u);
}

TEST(ConsoleStatusTest, TheProbesBytesArePrintedEscaped) {
  EXPECT_EQ(cli::PrintableText("AB\x1b[2J\x7f\xe9"), "AB\\x1B[2J\\x7F\\xE9");
}

}  // namespace
}  // namespace pxr
