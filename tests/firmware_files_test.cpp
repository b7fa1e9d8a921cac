// Firmware files beside the program: versions from names, paths and display texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "firmware/firmware_files.h"
#include "os/program_path.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own empty temporary folder. dir_ is initialised from temp_, so
// temp_ must stay declared above it.
class FirmwareDir : public ::testing::Test {
 protected:
  // Creates a regular file with one byte in it; only the name matters to the version lookups
  // below.
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  test::TempDir temp_;
  std::string dir_ = temp_.Path();
};

TEST(VersionText, FormatVersionTable) {
  // A version prints as hundreds, a dot, then two digits, so 106 gives "1.06" and 5 gives "0.05".
  // Zero and anything above 255 print as "unknown", so 256 counts as unknown although it would fit
  // the format.
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "unknown"}, {1, "0.01"},      {5, "0.05"},     {106, "1.06"},
      {255, "2.55"},  {256, "unknown"}, {999, "unknown"}};
  for (auto [version, text] : cases) EXPECT_EQ(FormatVersion(version), text) << version;
}

TEST(VersionText, VersionFromExtensionTable) {
  // Only a dot followed by exactly three digits gives a version. ".1", ".1060", ".1a6", a missing
  // dot and a leading character other than the dot all give 0, which is also the value for "no
  // version".
  const std::pair<const char*, uint16_t> cases[] = {
      {".106", 106}, {".007", 7}, {".000", 0}, {".999", 999}, {".1", 0},  {".abc", 0},
      {".1060", 0},  {"106", 0},  {"", 0},     {".1a6", 0},   {"x106", 0}};
  for (auto [ext, version] : cases) EXPECT_EQ(VersionFromExtension(ext), version) << ext;
}

TEST_F(FirmwareDir, NewestVersionAmongMatchingFiles) {
  FirmwareFiles files(dir_);
  // An empty folder reports 0, the same value as any other case where no file is found.
  EXPECT_EQ(files.FindNewestFirmware("PX9PQ3GD"), 0);
  Touch("PX9PQ3GD.105");
  Touch("PX9PQ3GD.106");
  // ".1" and ".abc" are not three-digit extensions, so they are skipped. The two other names
  // differ from the base name asked for, and "PX9PQ3GDX" shows that a base name starting with the
  // one asked for does not match.
  Touch("PX9PQ3GD.1");
  Touch("PX9PQ3GD.abc");
  Touch("PX9COPGD.200");  // another base name
  Touch("PX9PQ3GDX.150");
  EXPECT_EQ(files.FindNewestFirmware("PX9PQ3GD"), 106);
  EXPECT_EQ(FormatVersion(files.FindNewestFirmware("PX9PQ3GD")), "1.06");
  // A version above 255 is found and is the newest, but has no path.
  Touch("PX9PQ3GD.300");
  EXPECT_EQ(files.FindNewestFirmware("PX9PQ3GD"), 300);
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 300), "");
}

TEST_F(FirmwareDir, WhyAFileCannotBeLoadedNamesTheFileAndTheFolder) {
  FirmwareFiles files(dir_);
  // A folder named like a version-108 file exists but cannot be loaded, which gives the "not a
  // regular file" case below.
  fs::create_directory(dir_ + "/PX7COPGD.108");
  Touch("PX7COPGD.107");
  EXPECT_EQ(files.WhyNotLoadable("PX7COPGD", 107), "");
  // Version 0 means nothing was found, so the message names the file pattern and the folder (with
  // a trailing slash) rather than a single file.
  EXPECT_EQ(files.WhyNotLoadable("PX7COPGD", 0), "no file PX7COPGD.nnn in " + dir_ + "/");
  EXPECT_EQ(files.WhyNotLoadable("PX7COPGD", 106), dir_ + "/PX7COPGD.106: no such file");
  EXPECT_EQ(files.WhyNotLoadable("PX7COPGD", 108), dir_ + "/PX7COPGD.108: not a regular file");
  EXPECT_EQ(FirmwareFiles(dir_ + "/none").WhyNotLoadable("PX7COPGD", 0),
            "no file PX7COPGD.nnn in " + dir_ + "/none/ (no such folder)");
}

TEST_F(FirmwareDir, ZeroExtensionCountsAsNoVersion) {
  // The ".000" extension is read as version 0, which is indistinguishable from finding nothing.
  Touch("PX9PQ3GD.000");
  EXPECT_EQ(FirmwareFiles(dir_).FindNewestFirmware("PX9PQ3GD"), 0);
}

TEST_F(FirmwareDir, PathsForVersions) {
  FirmwareFiles files(dir_);
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 106), dir_ + "/PX9PQ3GD.106");
  // Paths exist only for versions 1 to 255, with the extension zero-padded to three digits: 5
  // gives ".005".
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 5), dir_ + "/PX9PQ3GD.005");
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 0), "");
  EXPECT_EQ(files.FirmwarePath("PX9PQ3GD", 256), "");
}

TEST_F(FirmwareDir, NamesFromOtherSystemsInOtherCase) {
  // The file name is in lower case while the base name asked for is in upper case. The lookup
  // still finds version 107.
  Touch("px9pq3gd.107");
  FirmwareFiles files(dir_);
  EXPECT_EQ(files.FindNewestFirmware("PX9PQ3GD"), 107);
  // The file as it is spelled; on a file system that ignores letter case the name asked for
  // exists as well, and keeping it is right there.
  const std::string path = files.FirmwarePath("PX9PQ3GD", 107);
  // Whether this file system ignores letter case is checked on the spot, so either outcome of the
  // path test can pass.
  const bool caseBlind = fs::exists(dir_ + "/PX9PQ3GD.107");
  EXPECT_TRUE(path == dir_ + "/px9pq3gd.107" || (caseBlind && path == dir_ + "/PX9PQ3GD.107"))
      << path;
}

TEST_F(FirmwareDir, DefaultIsTheProgramsDirectoryNotTheWorkingDirectory) {
  // This test program lies in the program directory.
  const fs::path here = ProgramDirectory();
  // Both names are accepted, so the check holds with or without the executable suffix.
  EXPECT_TRUE(fs::exists(here / "firmware_files_test") ||
              fs::exists(here / "firmware_files_test.exe"))
      << here;
  Touch("PXTESTGD.123");
  const fs::path previous = fs::current_path();
  // The working directory is switched to the folder holding PXTESTGD.123. The default constructor
  // must not search there, so 0 is expected. The old working directory is restored afterwards,
  // because EXPECT does not leave the test early.
  fs::current_path(dir_);
  EXPECT_EQ(FirmwareFiles().FindNewestFirmware("PXTESTGD"), 0);
  fs::current_path(previous);
}

}  // namespace
}  // namespace pxr
