// pxr7tool end to end against pxrsim as a PXR7 on a pseudo-terminal: outputs, exit codes, the
// flash afterwards, and where the channel comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "frontend/setup_document.h"
#include "sim/firmware_writer.h"
#include "sim/sim_process.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;
using test::ProcessResult;

// The one JSON object a tool printed (null when the output is not exactly one object).
Json Parsed(const ProcessResult& r) {
  // With exceptions turned off, a failed parse gives a discarded value, and is_object is false for
  // it. So any output that is not exactly one JSON object comes back as null. The caller's
  // EXPECT_EQ on a key then fails and shows the output, and the test does not throw.
  Json j = Json::parse(r.out, nullptr, false);
  return j.is_object() ? j : Json();
}

// Flash address that byte 0 of the simulator's flash file stands for. SavedFlash subtracts it, so
// reading 0x01008000 reads file offset 0x8000.
constexpr uint32_t kFlashBase = 0x01000000;

// Each test gets three folders that live as long as the fixture. The firmware folder holds
// PX7COPGD version 107. The config folder is passed as HOME and XDG_CONFIG_HOME. The work folder
// holds the flash file and the documents.
class Pxr7ToolTest : public ::testing::Test {
 protected:
  // The firmware is written before any simulator starts. This gives update a newer file to program
  // at 0x01040000, the address the tests later check for the firmware and its marker. It shows in
  // info as newest_version 1.07.
  Pxr7ToolTest() {
    std::string error;
    sim::SampleFirmware spec;
    spec.family = 0x13;
    spec.version = 107;
    spec.flashAddress = 0x01040000;
    sim::WriteSampleFirmware(firmware_.Path(), "PX7COPGD", spec, error);
  }

  // A simulated PXR7 on a pty that keeps its flash in the test's directory.
  std::unique_ptr<sim::SimProcess> StartSim(std::vector<std::string> extra = {},
                                            bool keepFlash = true) {
    // With keepFlash false, --flash is left out, for tests that only check output. Extra simulator
    // options go after the model and pty options.
    std::vector<std::string> args = {"--model", "pxr7", "--pty"};
    if (keepFlash) args.insert(args.end(), {"--flash", FlashFile()});
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<sim::SimProcess>(args, false);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. The simulator is returned either way.
    EXPECT_TRUE(sim->Ready());
    return sim;
  }
  // The path is the same on every call, so a restarted simulator with keepFlash uses the same
  // file. Tests stop the simulator before they read it.
  std::string FlashFile() const { return work_.File("flash.bin"); }
  Bytes SavedFlash(uint32_t address, size_t count) const {
    std::ifstream in(FlashFile(), std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), {});
    // Returns an empty vector when the file ends before the requested range. For example, four
    // bytes at 0x01040000 need a file of at least 0x40004 bytes.
    if (all.size() < address - kFlashBase + count) return {};
    return Bytes(all.begin() + (address - kFlashBase),
                 all.begin() + (address - kFlashBase) + count);
  }

  // --firmware-dir goes first because global options must come before the command;
  // SharedCommandsAndMessages shows an option after the command is refused. Both config variables
  // point at config_, so a port map or recent-file list written in one call is seen by later calls
  // in the same test.
  ProcessResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--firmware-dir", firmware_.Path()});
    return test::RunProcess(PXR7TOOL_PATH, args,
                            {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()});
  }

  test::TempDir firmware_;
  test::TempDir config_;
  test::TempDir work_;
};

TEST_F(Pxr7ToolTest, InfoUpdateTransmitAndEraseOverThePty) {
  auto sim = StartSim();
  const std::string port = sim->PtyPath();
  // The fresh probe has no firmware loaded, so both loaded versions read "unknown". newest_version
  // 1.07 is the constructor's file, version 107 shown with two decimals.
  ProcessResult r = Tool({"--port", port, "info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Json j = Parsed(r);
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, const char*>>{{"command", "info"},
                                                        {"outcome", "passed"},
                                                        {"model", "pxr7"},
                                                        {"serial_number", "12345678"},
                                                        {"mac_address", "029A4E123456"},
                                                        {"loader_version", "1.06"},
                                                        {"loaded_version", "unknown"},
                                                        {"newest_version", "1.07"},
                                                        {"loaded_logic_version", "unknown"},
                                                        {"newest_logic_version", "unknown"}}) {
    EXPECT_EQ(j[key], value) << key << " in " << r.out;
  }
  // info only reads, so changed is false.
  EXPECT_EQ(j["changed"], false);

  // The update runs at 115200 baud. Stdout names the chosen file, and stderr carries the progress
  // lines checked below.
  r = Tool({"--port", port, "--speed", "115200", "update"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("PX7COPGD.107"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Firmware: Programming Flash ... passed!\nUpdating firmware and logic "
                       "passed!"),
            std::string::npos)
      << r.err;
  // After the update, info reads back the version that was just programmed.
  r = Tool({"--port", port, "info", "--json"});
  EXPECT_EQ(Parsed(r)["loaded_version"], "1.07") << r.out;

  // An empty --host-ip is accepted. TransmitStoresEmptyAddressesAsNotSetAndCutsALongName shows
  // such addresses are stored as 0xFF bytes.
  r = Tool({"--port", port, "transmit", "--pxr-ip", "10.0.0.7", "--host-ip", "", "--config-file",
            "board.cfg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Writing setup data passed"), std::string::npos) << r.err;

  // --yes is required because the tool's input is not a terminal under RunProcess; a usage-error
  // case checks the refusal without it.
  r = Tool({"--port", port, "erase", "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Erasing Flash and EPLD ...\nLogic: Erasing ...\nErasing all flash sectors "
                       "...\nErasing Flash and EPLD passed!"),
            std::string::npos)
      << r.err;

  // Stop returns the simulator's log. The log shows that one of the commands above made the probe
  // start its firmware.
  const std::string log = sim->Stop();
  EXPECT_NE(log.find("start-firmware request received"), std::string::npos);
  // After the erase, the setup block and the firmware are gone; boot and loader stay.
  EXPECT_EQ(SavedFlash(0x01040000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // 0x01008000 is where transmit writes the setup block, as TransmitStoresTheSetupBlock checks.
  // All 0xFF here means the erase cleared it.
  EXPECT_EQ(SavedFlash(0x01008000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // The bytes at the very base of flash are not all 0xFF after the erase.
  EXPECT_NE(SavedFlash(0x01000000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Pxr7ToolTest, UpdateProgramsTheLogicFileOfTheProbe) {
  std::string error;
  sim::WriteSampleJedec(firmware_.Path(), "COPJED70", 105, error);
  sim::WriteSampleJedec(firmware_.Path(), "COPJED71", 105, error);
  // Both logic files have version 105. The 8-character serial, run with identity length 15, must
  // lead to COPJED70.105. The 10-character serial, run with identity length 17, must lead to
  // COPJED71.105.
  struct Case {
    std::string serial;
    const char* file;
  } cases[] = {{"12345678", "COPJED70.105"}, {"123456789C", "COPJED71.105"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    // No flash file is kept, since only the tool's output is checked.
    auto sim = StartSim(
        {"--identity-length", c.serial.size() == 10 ? "17" : "15", "--serial-number", c.serial},
        false);
    ProcessResult r = Tool({"--port", sim->PtyPath(), "--speed", "115200", "update"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.file), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Loaded logic version:  1.05"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Logic: Verifying ... ( 99% )\nUpdating firmware and logic passed!"),
              std::string::npos)
        << r.err;
    // Nothing left to do the second time.
    r = Tool({"--port", sim->PtyPath(), "update"});
    // This second run uses the default speed. The tool finds 1.05 already on the logic device and
    // reports it instead of programming again.
    EXPECT_NE(r.out.find("Logic 1.05 is already loaded"), std::string::npos) << r.out;
  }
}

TEST_F(Pxr7ToolTest, LogicFailuresFailTheUpdate) {
  std::string error;
  sim::WriteSampleJedec(firmware_.Path(), "COPJED70", 105, error);
  // --logic-id 20 makes the simulated probe report a logic device the tool does not know. The
  // logic step fails, so the whole update exits 1 and is reported failed.
  auto sim = StartSim({"--logic-id", "20"}, false);
  const ProcessResult r = Tool({"--port", sim->PtyPath(), "update"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("pxr7tool: Logic: Unknown ispLSI device type!"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Updating firmware and logic failed!"), std::string::npos) << r.err;
}

TEST_F(Pxr7ToolTest, TransmitStoresTheSetupBlock) {
  // A 10-character serial with identity length 17, keeping flash so the setup block can be read
  // back after Stop.
  auto sim = StartSim({"--identity-length", "17", "--serial-number", "1234567890"});
  const ProcessResult r =
      Tool({"--port", sim->PtyPath(), "transmit", "--pxr-ip", "10.0.0.7", "--subnet", "255.255.0.0",
            "--gateway", "10.0.0.1", "--host-ip", "10.0.0.2", "--config-file", "b.cfg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  sim->Stop();
  EXPECT_EQ(SavedFlash(0x01008000, 28),
            (Bytes{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10, 0, 0,   7,   255, 255,
                   0,    0,    10,   0,    0,    1,    10,   0,    0,  2, 'b', '.', 'c', 'f'}));
}

// Every case must exit 2 and name its problem on stderr, whether it fails on the channel, a value,
// the document or a missing --yes. The simulator's log at the end shows no case got as far as
// starting the probe's firmware.
TEST_F(Pxr7ToolTest, UsageErrorsTouchNoProbe) {
  auto sim = StartSim();
  const std::string port = sim->PtyPath();
  // A three-byte document, too short to be read, for the truncated-document case.
  const std::string cut = work_.Write("cut.gdb", Bytes{0x03, 0x00, 0x01});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no channel", {"info"}, "no channel: give --port PORT"},
      {"an empty port", {"--port", "", "info"}, "--port needs a port name"},
      {"a port name without its folder", {"--port", "ttyS0", "info"}, "did you mean /dev/ttyS0?"},
      {"a speed off the list", {"--port", port, "--speed", "1234", "info"}, "1234"},
      {"an invalid probe address",
       {"--port", port, "transmit", "--pxr-ip", "10.0.0"},
       "Invalid IP address!"},
      {"the broadcast address",
       {"--port", port, "transmit", "--pxr-ip", "255.255.255.255"},
       "Invalid IP address!"},
      {"an address text over 15 characters",
       {"--port", port, "transmit", "--gateway", "255.255.255.2550", "--pxr-ip", "10.0.0.1"},
       "Please enter no more than 15 characters."},
      {"a truncated document", {"--document", cut, "info"}, "Unexpected file format."},
      {"a missing document",
       {"--document", work_.File("none.gdb"), "info"},
       "cannot open the setup document"},
      {"erase off a terminal without --yes", {"--port", port, "erase"}, "needs --yes"},
  };
  // The cases share one simulator. None of them may change its state, so their order does not
  // matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(sim->Stop().find("start-firmware"), std::string::npos);
}

TEST_F(Pxr7ToolTest, TheChannelComesFromADocumentOrTheMostRecentOne) {
  auto sim = StartSim();
  // COM3 is mapped to the simulator's pty, as `pxr9tool ports --map` stores it.
  std::filesystem::create_directories(config_.Path() + "/Quellin");
  // The file is written under config_, which Tool passes as the config home. The tool therefore
  // finds the COM3 mapping without ports --map being run.
  std::ofstream(config_.Path() + "/Quellin/Zelvar.conf")
      << "[Ports]\nCOM3=" << sim->PtyPath() << "\n";
  SetupDocument document;
  document.portIndex = 2;   // COM3
  document.speedIndex = 3;  // 57600
  // Only the port and speed choices are set; every other field of the document keeps its default
  // value.
  const Bytes bytes = EncodeSetupDocument(document);
  const std::string path = work_.Write("probe.gdb", std::string(bytes.begin(), bytes.end()));

  ProcessResult r = Tool({"--document", path, "info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The channel is reported as the Windows device name \\.\COM3 (backslashes doubled in the C++
  // literal) at the document's speed. The connection still goes to the mapped pty, since info
  // passes.
  EXPECT_EQ(Parsed(r)["channel"], "\\\\.\\COM3 at 57600 baud") << r.out;

  // Without options: the first of pxr7setup's recent files.
  std::ofstream(config_.Path() + "/pxr7setup.ini")
      << "[Recent%20File%20List]\nFile1=" << path << "\n";
  // With no --port or --document, the tool opens File1 of pxr7setup.ini's recent file list. -v
  // makes it name that document on stderr.
  r = Tool({"-v", "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("from the most recent setup document " + path), std::string::npos) << r.err;
}

TEST_F(Pxr7ToolTest, ConnectFailures) {
  // Identity length 16 makes the simulator answer as a probe other than a PXR7, and --silent makes
  // one that never answers. Neither keeps flash.
  auto other = StartSim({"--identity-length", "16"}, false);
  auto silent = StartSim({"--silent"}, false);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"another probe model",
       {"--attempts", "1", "--port", other->PtyPath(), "info"},
       3,
       "There is no PXR7 connected!"},
      {"a silent probe",
       {"--attempts", "1", "--port", silent->PtyPath(), "info"},
       3,
       "Cannot connect to PXR loader! no answer from the probe"},
      {"a missing port", {"--port", "/dev/pxr-no-such-port", "info"}, 3, "not found"},
      {"not a serial port", {"--port", "/dev/null", "info"}, 3, "is not a serial port"},
  };
  // Each connect failure exits 3. --attempts 1 limits the tool to a single attempt on the two live
  // simulators. /dev/null exists but is no serial port, unlike the missing path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

// What pxr9tool has, pxr7tool has alike: JSON on every command (failures included), verify,
// ports, the channel line, "did you mean", Ctrl-C.
TEST_F(Pxr7ToolTest, JsonOnEveryCommandAndOnFailures) {
  // The cases run in order on one simulator and depend on that order. update, verify, transmit and
  // erase pass, then the second verify fails with exit 1 because the erase removed the firmware.
  // changed is true only for the commands that write flash.
  auto sim = StartSim();
  const std::string port = sim->PtyPath();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* command;
    bool changed;
  } cases[] = {
      {{"--port", port, "update", "--json"}, 0, "update", true},
      {{"--port", port, "verify", "--json"}, 0, "verify", false},
      {{"--port", port, "transmit", "--pxr-ip", "10.0.0.7", "--json"}, 0, "transmit", true},
      {{"--port", port, "erase", "--yes", "--json"}, 0, "erase", true},
      {{"--port", port, "verify", "--json"}, 1, "verify", false},
      {{"--port", "/dev/pxr-no-such-port", "info", "--json"}, 3, "info", false},
      {{"--port", port, "transmit", "--subnet", "abc", "--json"}, 2, "transmit", false},
  };
  for (const auto& c : cases) {
    // args[2] is the command name in every case, since each case starts with --port and a port.
    SCOPED_TRACE(c.args[2]);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const Json j = Parsed(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["command"], c.command);
    EXPECT_EQ(j["outcome"], c.exitCode == 0 ? "passed" : "failed");
    EXPECT_EQ(j["changed"], c.changed) << r.out;
    // On success the JSON has no error key, and it carries the probe's model and serial number.
    if (c.exitCode == 0) {
      EXPECT_FALSE(j.contains("error")) << r.out;
      EXPECT_EQ(j["model"], "pxr7");
      EXPECT_EQ(j["serial_number"], "12345678");
    } else {
      // On failure, the error object must hold a message, a status and a hint. The same message
      // must also appear on stderr.
      ASSERT_TRUE(j.contains("error")) << r.out;
      EXPECT_TRUE(j["error"]["message"].is_string());
      EXPECT_NE(r.err.find(j["error"]["message"].get<std::string>()), std::string::npos) << r.err;
      EXPECT_TRUE(j["error"].contains("status") && j["error"].contains("hint"));
    }
  }
}

TEST_F(Pxr7ToolTest, VerifyComparesTheFirmwareSectors) {
  // The --wear address 0x01041000 lies inside the firmware area that starts at 0x01040000.
  auto sim = StartSim({"--wear", "0x01041000=0x0F"});
  ProcessResult r = Tool({"--port", sim->PtyPath(), "--speed", "115200", "update"});
  // The update's result is not checked. verify must then report a difference at an address
  // beginning 0x0104 and exit 1.
  r = Tool({"--port", sim->PtyPath(), "verify"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("verify failed at 0x0104"), std::string::npos) << r.err;
}

TEST_F(Pxr7ToolTest, SharedCommandsAndMessages) {
  auto sim = StartSim();
  // "updat" is one letter short of update. The unknown command exits 2 and suggests the close
  // match.
  ProcessResult r = Tool({"--port", sim->PtyPath(), "updat"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("did you mean 'update'?"), std::string::npos) << r.err;
  // An option placed after the command is refused, and the message names the option.
  r = Tool({"info", "--port", sim->PtyPath()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the option --port belongs before the command"), std::string::npos) << r.err;
  r = Tool({"--port", sim->PtyPath(), "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Without --speed the channel runs at 9600 baud, and the channel line says the port came from
  // --port.
  EXPECT_NE(r.err.find("Channel: " + sim->PtyPath() + " at 9600 baud, from --port"),
            std::string::npos)
      << r.err;
  // ports --map stores the mapping under config_. Every Tool call shares that folder, so the next
  // call resolves COM3 to the pty.
  r = Tool({"ports", "--map", "COM3=" + sim->PtyPath()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("COM3=" + sim->PtyPath()), std::string::npos) << r.out;
  r = Tool({"--port", "COM3", "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Pxr7ToolTest, CtrlCDuringAnUpdate) {
  auto sim = StartSim({"--program-ms", "5"});
  const ProcessResult r = test::RunProcess(
      PXR7TOOL_PATH, {"--firmware-dir", firmware_.Path(), "--port", sim->PtyPath(), "update"},
      {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()},
      "Firmware: Programming Flash", 1);
  // 130 is 128 plus the number of SIGINT, the usual exit status of a process stopped by Ctrl-C.
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find("interrupted: the firmware area may be erased or partly programmed"),
            std::string::npos)
      << r.err;
  // The interrupted update never made the probe start its firmware.
  EXPECT_EQ(sim->Stop().find("start-firmware"), std::string::npos);
  // The four bytes at the firmware address are not the pattern the pxrtool tests find at the start
  // of a marked, complete image.
  EXPECT_NE(SavedFlash(0x01040000, 4), (Bytes{0xAA, 0x55, 0x55, 0xAA}));
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

// Refused before anything is sent (exit 2), for both tools alike.
TEST_F(Pxr7ToolTest, ChannelAndValueChecks) {
  // --plant puts 0x12 at 0x01008010, inside the setup sector at 0x01008000. Finding it unchanged
  // at the end shows no case wrote the setup block.
  auto sim = StartSim({"--plant", "0x01008010=0x12"});
  const std::string port = sim->PtyPath();
  // A document with a valid probe address and an out-of-range gateway, 300.1.1.1. It checks that
  // values read from a document are checked like option values.
  SetupDocument bad;
  bad.pxrIp = "10.0.0.7";
  bad.gateway = "300.1.1.1";
  const Bytes bytes = EncodeSetupDocument(bad);
  const std::string document = work_.Write("bad.gdb", std::string(bytes.begin(), bytes.end()));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"an empty speed", {"--port", port, "--speed", "", "info"}, "--speed"},
      {"COM0", {"--port", "COM0", "info"}, "unknown port name COM0"},
      {"COMx", {"--port", "COMx", "info"}, "unknown port name COMx"},
      {"a directory", {"--port", "/tmp", "info"}, "/tmp is a directory, not a serial port"},
      {"a subnet that is no address",
       {"--port", port, "transmit", "--pxr-ip", "10.0.0.7", "--subnet", "abc"},
       "--subnet is not an address of four numbers 0-255: \"abc\""},
      {"a host address that is no address",
       {"--port", port, "transmit", "--pxr-ip", "10.0.0.7", "--host-ip", "x.y"},
       "--host-ip is not an address"},
      {"a gateway of the document",
       {"--document", document, "--port", port, "transmit"},
       "the gateway of the setup document"},
      {"the probe address 0.0.0.0",
       {"--port", port, "transmit", "--pxr-ip", "0.0.0.0"},
       "Invalid IP address!"},
      {"an empty document's probe address",
       {"--document", work_.Write("empty.gdb", std::string()), "--port", port, "transmit"},
       "Invalid IP address! the probe address of the setup document"},
      {"a missing firmware folder",
       {"--firmware-dir", work_.File("none"), "--port", port, "update"},
       "--firmware-dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  sim->Stop();
  EXPECT_EQ(SavedFlash(0x01008010, 1), Bytes{0x12});  // the setup sector untouched
}

TEST_F(Pxr7ToolTest, TransmitStoresEmptyAddressesAsNotSetAndCutsALongName) {
  auto sim = StartSim();
  // 300 characters, longer than the 79 the setup block keeps.
  const std::string name(300, 'n');
  const ProcessResult r =
      Tool({"--port", sim->PtyPath(), "transmit", "--pxr-ip", "10.0.0.7", "--subnet", "",
            "--gateway", "", "--host-ip", "", "--config-file", name});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("the configuration file name has 300 characters; the setup block keeps "
                       "the first 79"),
            std::string::npos)
      << r.err;
  sim->Stop();
  // The expected block starts with eight leading bytes and 10.0.0.7. Then come 12 bytes of 0xFF
  // for the empty subnet, gateway and host address. Next are 79 'n' characters and a terminating
  // 0, so 24 + 79 + 1 = 104 bytes are read from offset 0x8000.
  Bytes expected = {0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,   0,    0,    7,
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  expected.insert(expected.end(), 79, 'n');
  expected.push_back(0);
  EXPECT_EQ(SavedFlash(0x01008000, expected.size()), expected);
}

TEST_F(Pxr7ToolTest, UpdateWithoutAFirmwareFileTouchesNothing) {
  // The planted byte lies inside the firmware area; any erase there would change it.
  auto sim = StartSim({"--plant", "0x01050000=0x12"});
  test::TempDir empty;
  // Called directly rather than through Tool, so the empty folder is the only --firmware-dir
  // given.
  const ProcessResult r = test::RunProcess(
      PXR7TOOL_PATH, {"--firmware-dir", empty.Path(), "--port", sim->PtyPath(), "update", "--json"},
      {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("no firmware file PX7COPGD.nnn in " + empty.Path()), std::string::npos)
      << r.err;
  const Json j = Parsed(r);
  EXPECT_EQ(j["changed"], false);
  EXPECT_EQ(j["outcome"], "failed");
  // No "Connecting" on stderr: the missing file is found before the channel is opened.
  EXPECT_EQ(r.err.find("Connecting"), std::string::npos) << r.err;
  sim->Stop();
  EXPECT_EQ(SavedFlash(0x01050000, 1), Bytes{0x12});
}

TEST_F(Pxr7ToolTest, VerifiedUpdateLeavesTheMarkerUnwrittenOnADifference) {
  // The wear at 0x01060000 lies inside the firmware area. The read-back after programming must
  // find a difference there and leave the marker at 0x01040000 all 0xFF.
  auto sim = StartSim({"--wear", "0x01060000=0x0F"});
  ProcessResult r = Tool({"--port", sim->PtyPath(), "--speed", "115200", "update", "--verify"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("read back otherwise than programmed from 0x01060000 on; the validity "
                       "marker was not written"),
            std::string::npos)
      << r.err;
  sim->Stop();
  EXPECT_EQ(SavedFlash(0x01040000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // Without the wear, the verified update passes.
  auto good = StartSim();
  r = Tool({"--port", good->PtyPath(), "--speed", "115200", "update", "--verify"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Pxr7ToolTest, ABadLogicFileIsNamedBeforeAnythingIsErased) {
  // A text file under a logic file's name, which the tool must reject as a fuse map.
  std::ofstream(firmware_.File("COPJED70.105")) << "not a fuse map\n";
  // The byte planted in the firmware sectors shows whether the tool erased anything before
  // rejecting the logic file.
  auto sim = StartSim({"--plant", "0x01050000=0x12"});
  const ProcessResult r = Tool({"--port", sim->PtyPath(), "update"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the logic file " + firmware_.File("COPJED70.105") +
                       " is not a usable JEDEC fuse map"),
            std::string::npos)
      << r.err;
  sim->Stop();
  EXPECT_EQ(SavedFlash(0x01050000, 1), Bytes{0x12});  // the firmware sectors never erased
}

TEST_F(Pxr7ToolTest, APartlyFailedEraseSaysWhatWasErased) {
  // With --silent-after 8, the simulator stops answering partway through the erase, after the
  // logic device is done, as the expected message shows.
  auto sim = StartSim({"--silent-after", "8"}, false);
  const ProcessResult r = Tool({"--port", sim->PtyPath(), "erase", "--yes"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the logic device was erased; the flash sectors 0x01008000 to"),
            std::string::npos)
      << r.err;
  // The message must not be the one for an erase that removed nothing from flash.
  EXPECT_EQ(r.err.find("the flash was not erased"), std::string::npos) << r.err;
}

TEST_F(Pxr7ToolTest, AFailedProgramRequestIsReportedOnce) {
  auto sim = StartSim({"--silent-after", "30"}, false);
  const ProcessResult r = Tool({"--attempts", "1", "--port", sim->PtyPath(), "update"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string text = "Firmware: Programming Flash ... failed!";
  // Searching again from one past the first match and finding nothing proves the failure line is
  // printed once.
  const size_t first = r.err.find(text);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(text, first + 1), std::string::npos) << r.err;
}

}  // namespace
}  // namespace pxr
