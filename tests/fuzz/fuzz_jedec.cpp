// libFuzzer target: any bytes as a JEDEC file. The reader always leaves 134 rows, and rows of
// "0"/"1" only when it succeeds. The scratch file lives in a private directory removed at exit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "logic/jedec.h"
#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace {

struct Quiet final : pxr::StatusLine, pxr::UserNotice {
  void SetStatusText(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  void BeginWaitCursor() override { ++depth; }
  void EndWaitCursor() override { --depth; }
  int depth = 0;
};

struct ScratchFile {
  ScratchFile() {
    char pattern[] = "/tmp/pxr-fuzz-jedec-XXXXXX";
    if (mkdtemp(pattern) != nullptr) directory = pattern;
    path = directory + "/COPJED70.105";
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }
  std::string directory;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile scratch;
  std::FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Quiet quiet;
  pxr::FuseMap map;
  const bool ok = pxr::ReadJedecFuseMap(scratch.path, map, quiet, quiet);
  if (map.size() != 134 || quiet.depth != 0) std::abort();
  for (const auto& row : ok ? map : pxr::FuseMap()) {
    if (row.size() != 240 || row.find_first_not_of("01") != std::string::npos) std::abort();
  }
  return 0;
}
