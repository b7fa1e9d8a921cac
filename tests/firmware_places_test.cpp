// Where firmware files are looked for on POSIX systems: beside the program, then the XDG data
// folders, with the environment given as a table and every folder temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "firmware/firmware_files.h"
#include "os/data_folders.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

namespace fs = std::filesystem;

// Environment built from a fixed map, so the XDG rules are tested without touching the process
// environment. A name missing from the map reads as unset (nullopt), which is different from a
// name set to "".
class TableEnvironment : public EnvironmentSource {
 public:
  explicit TableEnvironment(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}
  std::optional<std::string> Get(const char* name) const override {
    // The const char* name is converted to a std::string key for the lookup.
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

TEST(SharedDataFolders, XdgRulesTable) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> folders;
  };
  // Expected folders are listed in search order, each ending in "/pxr/firmware/". In the first
  // case, HOME alone gives ~/.local/share, then /usr/local/share, then /usr/share. The second case
  // shows that variables set to "" behave like unset ones. The third shows that a trailing slash
  // in "/data/" or "/b/" is not doubled.
  const Case cases[] = {
      {{{"HOME", "/home/u"}},
       {"/home/u/.local/share/pxr/firmware/", "/usr/local/share/pxr/firmware/",
        "/usr/share/pxr/firmware/"}},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}},
       {"/home/u/.local/share/pxr/firmware/", "/usr/local/share/pxr/firmware/",
        "/usr/share/pxr/firmware/"}},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/"}, {"XDG_DATA_DIRS", "/a:/b/"}},
       {"/data/pxr/firmware/", "/a/pxr/firmware/", "/b/pxr/firmware/"}},
      // Relative entries are ignored, a relative XDG_DATA_HOME falls back to the default.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", "rel::/b"}},
       {"/home/u/.local/share/pxr/firmware/", "/b/pxr/firmware/"}},
      // No HOME: no folder of the user's own.
      {{{"XDG_DATA_DIRS", "/a"}}, {"/a/pxr/firmware/"}},
      // A folder named twice is looked in once, at its first place.
      {{{"XDG_DATA_HOME", "/a"}, {"XDG_DATA_DIRS", "/a:/b:/b"}},
       {"/a/pxr/firmware/", "/b/pxr/firmware/"}},
  };
  for (const Case& c : cases) {
    // The environment map is printed with each failure so the failing case can be told apart.
    EXPECT_EQ(SharedDataFolders(TableEnvironment(c.env), "pxr/firmware"), c.folders)
        << ::testing::PrintToString(c.env);
  }
}

TEST(FirmwarePlaces, DefaultsAreTheProgramThenTheDataFolders) {
  const TableEnvironment env(std::map<std::string, std::string>{{"HOME", "/home/u"}});
  // The program folder comes first and gets a trailing slash ("/opt/pxr/bin" becomes
  // "/opt/pxr/bin/"). It is followed by the default data folders derived from HOME.
  const std::vector<std::string> expected = {"/opt/pxr/bin/", "/home/u/.local/share/pxr/firmware/",
                                             "/usr/local/share/pxr/firmware/",
                                             "/usr/share/pxr/firmware/"};
  EXPECT_EQ(FirmwareFiles::DefaultPlaces("/opt/pxr/bin", env), expected);
}

// Files laid out in temporary folders: prog/ (the program's), home/.local/share, xdg/ (for
// XDG_DATA_HOME), d1/ and d2/ (XDG_DATA_DIRS), each data folder with pxr/firmware inside.
TEST(FirmwarePlaces, NewestOverAllPlacesEarlierPlaceWinsTable) {
  // One search scenario: an environment, files placed in folders under a temporary root, the
  // version expected as newest, and the folder its path must lie in.
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;                  // "@" stands for the temporary root
    std::vector<std::pair<const char*, const char*>> files;  // folder, file name
    uint16_t newest;
    const char* foundIn;  // folder of the newest file's path
  };
  // Firmware folders relative to the temporary root. kHome is where HOME=@/home puts the user's
  // default data folder when XDG_DATA_HOME is unset.
  const char* kHome = "home/.local/share/pxr/firmware";
  const char* kXdg = "xdg/pxr/firmware";
  const char* kD1 = "d1/pxr/firmware";
  const char* kD2 = "d2/pxr/firmware";
  // all sets XDG_DATA_HOME, so ~/.local/share is not searched. homeOnly leaves XDG_DATA_HOME out,
  // so HOME's default folder is searched.
  const std::map<std::string, std::string> all = {
      {"HOME", "@/home"}, {"XDG_DATA_HOME", "@/xdg"}, {"XDG_DATA_DIRS", "@/d1:@/d2"}};
  const std::map<std::string, std::string> homeOnly = {{"HOME", "@/home"},
                                                       {"XDG_DATA_DIRS", "@/d1:@/d2"}};
  // A strictly higher version wins wherever it lies. On equal versions the earlier place wins, in
  // the order: program folder, XDG_DATA_HOME, then the XDG_DATA_DIRS entries in their order. In
  // "nothing anywhere" the newest is 0 and foundIn goes unused.
  const Case cases[] = {
      {"beside the program", all, {{"prog", "PX9PQ3GD.105"}}, 105, "prog"},
      {"nothing anywhere", all, {}, 0, "prog"},
      {"XDG_DATA_HOME newer", all, {{"prog", "PX9PQ3GD.105"}, {kXdg, "PX9PQ3GD.107"}}, 107, kXdg},
      {"HOME's default data folder", homeOnly, {{kHome, "PX9PQ3GD.110"}}, 110, kHome},
      {"~/.local/share unused when XDG_DATA_HOME is set",
       all,
       {{"prog", "PX9PQ3GD.105"}, {kHome, "PX9PQ3GD.120"}},
       105,
       "prog"},
      {"later XDG_DATA_DIRS entry newer",
       all,
       {{kD1, "PX9PQ3GD.120"}, {kD2, "PX9PQ3GD.130"}},
       130,
       kD2},
      {"tie: program over data folder",
       all,
       {{"prog", "PX9PQ3GD.105"}, {kD1, "PX9PQ3GD.105"}},
       105,
       "prog"},
      {"tie: XDG_DATA_HOME over XDG_DATA_DIRS",
       all,
       {{kD1, "PX9PQ3GD.108"}, {kXdg, "PX9PQ3GD.108"}},
       108,
       kXdg},
      {"tie: first XDG_DATA_DIRS entry",
       all,
       {{kD2, "PX9PQ3GD.108"}, {kD1, "PX9PQ3GD.108"}},
       108,
       kD1},
      {"older file in an earlier place",
       all,
       {{"prog", "PX9PQ3GD.101"}, {kXdg, "PX9PQ3GD.102"}, {kD2, "PX9PQ3GD.103"}},
       103,
       kD2},
      {"other letter case", all, {{kD1, "px9pq3gd.140"}}, 140, kD1},
      {"other base names ignored", all, {{kD1, "PX9COPGD.200"}, {kD2, "PX9PQ3GD.104"}}, 104, kD2},
  };
  for (const Case& c : cases) {
    // A fresh root for each case, so files from one case never show up in the next.
    test::TempDir root;
    // Every folder is created even when it stays empty, so only the set of files differs between
    // cases.
    for (const char* folder : {"prog", kHome, kXdg, kD1, kD2}) {
      fs::create_directories(root.Path() + "/" + folder);
    }
    for (const auto& [folder, name] : c.files) {
      // The versions come from the file names, so every file gets the same one-line content.
      std::ofstream(root.Path() + "/" + folder + "/" + name) << "S0030000FC\n";
    }
    std::map<std::string, std::string> env;
    // The pair is copied (auto, not auto&), so replacing '@' leaves the case table unchanged. The
    // inner loop replaces every '@', so "@/d1:@/d2" gets the root inserted twice.
    for (auto [name, value] : c.env) {
      for (size_t at; (at = value.find('@')) != std::string::npos;) {
        value.replace(at, 1, root.Path());
      }
      env[name] = value;
    }
    const FirmwareFiles files(
        FirmwareFiles::DefaultPlaces(root.Path() + "/prog", TableEnvironment(env)));
    const uint16_t newest = files.FindNewestFirmware("PX9PQ3GD");
    EXPECT_EQ(newest, c.newest) << c.what;
    // A found version must resolve to a regular file in the expected folder, and WhereText must
    // return exactly that path.
    if (newest != 0) {
      const fs::path path = files.FirmwarePath("PX9PQ3GD", newest);
      EXPECT_EQ(path.parent_path(), fs::path(root.Path() + "/" + c.foundIn)) << c.what;
      EXPECT_TRUE(fs::is_regular_file(path)) << c.what;
      EXPECT_EQ(files.WhereText("PX9PQ3GD", newest), path.string()) << c.what;
    } else {
      // With nothing found, WhereText describes the search. The last folder searched, d2's, must
      // appear in it.
      EXPECT_NE(files.WhereText("PX9PQ3GD", newest).find(root.Path() + "/d2/pxr/firmware/"),
                std::string::npos)
          << c.what;
    }
  }
}

TEST(FirmwarePlaces, AGivenDirectoryIsTheOnlyPlace) {
  test::TempDir given;
  test::TempDir data;
  fs::create_directories(data.Path() + "/pxr/firmware");
  std::ofstream(given.Path() + "/PX9PQ3GD.105") << "x";
  std::ofstream(data.Path() + "/pxr/firmware/PX9PQ3GD.150") << "x";
  // A FirmwareFiles built from one directory searches only that directory. The newer 150 in the
  // data folder is not found, and its path is still built inside the given folder although no such
  // file exists there.
  const FirmwareFiles files(given.Path());
  ASSERT_EQ(files.Directories().size(), 1u);
  EXPECT_EQ(files.FindNewestFirmware("PX9PQ3GD"), 105);
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 150), given.Path() + "/PX9PQ3GD.150");
}

}  // namespace
}  // namespace pxr
