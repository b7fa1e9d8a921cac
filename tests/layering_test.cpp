// The layers: every #include "folder/..." in the source tree must name the file's own folder or
// one that the table below allows. The table is the one in docs/ARCHITECTURE.md.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Layers = std::map<std::string, std::set<std::string>>;

// Each folder and the folders it may include from (besides itself). os is the bottom: every
// layer may use it, and it uses nothing of ours.
const Layers& AllowedIncludes() {
  static const std::set<std::string> kCore = {"os",       "link",      "loader", "procedure",
                                              "firmware", "setupdata", "logic"};
  static const std::set<std::string> kFrontEnd = [] {
    auto s = kCore;
    s.insert("frontend");
    return s;
  }();
  static const Layers kTable = {
      {"os", {}},
      {"link", {"os"}},
      {"loader", {"link", "os"}},
      {"procedure", {"os"}},
      {"firmware", {"procedure", "loader", "link", "os"}},
      {"setupdata", {"procedure", "loader", "link", "os"}},
      // JEDEC reading and logic programming of the older model.
      {"logic", {"firmware", "procedure", "loader", "link", "os"}},
      {"frontend", kCore},
      {"app9", kFrontEnd},
      {"app7", kFrontEnd},
      {"cli", kFrontEnd},
      {"sim", {"link", "os"}},
      {"bench", {"os", "link", "loader", "procedure", "firmware", "setupdata", "logic", "sim"}},
      {"tests",
       {"os", "link", "loader", "procedure", "firmware", "setupdata", "logic", "frontend", "app9",
        "app7", "cli", "sim"}},
  };
  return kTable;
}

struct Violation {
  std::string file;
  std::string include;
};

// The upward or sideways includes of one source tree.
std::vector<Violation> FindViolations(const fs::path& root, const Layers& layers) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+")");
  std::set<std::string> folders;
  for (const auto& [folder, allowed] : layers) folders.insert(folder);
  std::vector<Violation> found;
  for (const auto& [folder, allowed] : layers) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (!std::regex_search(line, m, kInclude)) continue;
        const std::string target = m[1];
        if (target == folder || !folders.count(target) || allowed.count(target)) continue;
        found.push_back({fs::relative(entry.path(), root).generic_string(), line});
      }
    }
  }
  return found;
}

TEST(LayeringTest, EveryIncludeFollowsTheTable) {
  const auto violations = FindViolations(PXR_SOURCE_DIR, AllowedIncludes());
  for (const auto& v : violations) ADD_FAILURE() << v.file << ": " << v.include;
  EXPECT_TRUE(violations.empty());
}

TEST(LayeringTest, EverySourceFolderIsInTheTable) {
  const Layers& layers = AllowedIncludes();
  for (const auto& entry : fs::directory_iterator(PXR_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
    bool hasSources = false;
    for (const auto& f : fs::recursive_directory_iterator(entry.path())) {
      const auto ext = f.path().extension();
      hasSources = hasSources || ext == ".cpp" || ext == ".h";
    }
    if (hasSources) {
      EXPECT_TRUE(layers.count(name)) << name << " has sources but no layer";
    }
  }
}

// The files of the violations in a scratch tree that holds files (path below the root, text).
std::vector<std::string> ViolatingFiles(const std::map<std::string, std::string>& files) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path root = fs::temp_directory_path() / ("pxr-layering-" + std::to_string(stamp));
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  std::vector<std::string> found;
  for (const auto& v : FindViolations(root, AllowedIncludes())) found.push_back(v.file);
  fs::remove_all(root);
  return found;
}

// The check itself: an upward include in a scratch tree is found, an allowed one is not.
TEST(LayeringTest, FindsAnUpwardInclude) {
  const auto found = ViolatingFiles({{"loader/loader.cpp",
                                      "#include \"loader/loader.h\"\n"
                                      "#include \"link/link.h\"\n"
                                      "  #include \"frontend/settings.h\"\n"},
                                     {"frontend/x.cpp",
                                      "#include \"app9/pxrsetupdlg.h\"\n"
                                      "#include <QString>\n"
                                      "#include \"os/file.h\"\n"
                                      "#include \"ui_x.h\"\n"}});
  EXPECT_EQ(found, (std::vector<std::string>{"frontend/x.cpp", "loader/loader.cpp"}));
}

// The operating-system layer is the bottom: it includes nothing of ours, and every other layer
// may include it.
TEST(LayeringTest, OsIsTheBottomLayer) {
  const auto found = ViolatingFiles({{"os/serial_port.cpp",
                                      "#include \"os/serial_port.h\"\n"
                                      "#include \"link/port_map.h\"\n"
                                      "#include \"procedure/text_file.h\"\n"},
                                     {"link/link.cpp", "#include \"os/clock.h\"\n"}});
  EXPECT_EQ(found, (std::vector<std::string>{"os/serial_port.cpp", "os/serial_port.cpp"}));
  for (const auto& [folder, allowed] : AllowedIncludes()) {
    if (folder != "os") {
      EXPECT_TRUE(allowed.count("os")) << folder << " cannot use os";
    }
  }
}

}  // namespace
