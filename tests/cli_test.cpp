// pxr9tool and pxr9tool-ppc end to end against pxrsim: outputs and exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "firmware/flash_layout.h"
#include "link/link.h"
#include "sim/firmware_writer.h"
#include "sim/flash_model.h"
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
  // Parsing with no callback and exceptions off returns a discarded value on bad input rather than
  // throwing. Anything but an object, such as trailing text, an array or a parse failure, becomes
  // null. Each field lookup on that null then fails the comparison instead of crashing the test.
  Json j = Json::parse(r.out, nullptr, false);
  return j.is_object() ? j : Json();
}

// Each test gets three private temporary folders: sample firmware files, a settings store, and a
// work area for flash images and configuration files. Every run through Tool shares the first two.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest() {
    std::string error;
    sim::SampleFirmware mpc;
    // The default sample is written as PX9PQ3GD with version 106, which the info test expects as
    // file PX9PQ3GD.106 and version "1.06". The error text is not checked.
    sim::WriteSampleFirmware(firmware_.Path(), "PX9PQ3GD", mpc, error);
    sim::SampleFirmware ppc;
    // A second family and version for the -ppc tool, which reports "1.05" as its newest version in
    // the PPC test.
    ppc.family = 0x13;
    ppc.version = 105;
    sim::WriteSampleFirmware(firmware_.Path(), "PX9COPGD", ppc, error);
  }

  // Runs the tool with a private settings store and the test's firmware directory.
  ProcessResult Tool(std::vector<std::string> args, bool ppc = false) {
    // The options are prepended because the tool rejects options placed after the command, as the
    // usage table shows.
    args.insert(args.begin(), {"--firmware-dir", firmware_.Path()});
    // Pointing both XDG_CONFIG_HOME and HOME at the test's own folder keeps the user's real
    // settings out. Any settings a run stores, such as port overrides, are visible only to later
    // runs in the same test.
    return test::RunProcess(ppc ? PXR9TOOL_PPC_PATH : PXR9TOOL_PATH, args,
                            {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()});
  }

  // The flash a simulator saved when it stopped.
  static Bytes SavedFlash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector, so the size assertion that follows fails rather than
    // reading out of range.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir firmware_;
  test::TempDir config_;
  test::TempDir work_;
};

// The steps depend on each other and must run in this order. Info on a fresh simulator shows
// nothing loaded, then update loads 1.06, a second update does nothing, --force reloads, verify
// checks, and erase returns to "unknown".
TEST_F(ToolTest, InfoJsonUpdateAndEraseOverUdp) {
  sim::SimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  ProcessResult r = Tool({"--ip", sim.Address(), "info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The address fields are null and setup_block is "erased" because nothing has been transmitted
  // to this simulator yet.
  EXPECT_EQ(Parsed(r), Json::parse(R"({"command": "info", "channel": "NETWORK )" + sim.Address() +
                                   R"(", "model": "pxr9", "serial_number": "12345678",
      "mac_address": "029A4E123456", "loader_version": "1.06", "loaded_version": "unknown",
      "newest_version": "1.06", "loader_version_raw": 106, "loaded_version_raw": 0,
      "newest_version_raw": 106, "newest_file": ")" +
                                   firmware_.File("PX9PQ3GD.106") + R"(",
      "target": "MPC85xx", "pxr_ip": null, "subnet_mask": null,
      "gateway": null, "host_ip": null, "config_file": null, "setup_block": "erased",
      "outcome": "passed", "changed": false})"))
      << r.out;
  EXPECT_NE(r.err.find("Connecting to PXR Loader passed!"), std::string::npos);

  r = Tool({"--ip", sim.Address(), "update"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Firmware: Programming Flash ... ( 100% )\n"), std::string::npos);
  EXPECT_NE(r.err.find("Updating firmware passed!"), std::string::npos);
  EXPECT_NE(r.out.find("Loading " + firmware_.Path() + "/PX9PQ3GD.106 (version 1.06)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Loaded version 1.06"), std::string::npos);

  r = Tool({"--ip", sim.Address(), "info"});
  EXPECT_NE(r.out.find("Loaded version:  1.06"), std::string::npos) << r.out;
  r = Tool({"--ip", sim.Address(), "update"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Nothing to do: version 1.06 is loaded already"), std::string::npos);
  // --force loads it again and --verify reads every byte back; verify alone writes nothing.
  r = Tool({"--ip", sim.Address(), "update", "--force", "--verify", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Json j = Parsed(r);
  EXPECT_EQ(j["command"], "update") << r.out;
  EXPECT_EQ(j["outcome"], "passed");
  EXPECT_EQ(j["changed"], true);
  EXPECT_EQ(j["from_version"], "1.06");
  EXPECT_EQ(j["to_version"], "1.06");
  EXPECT_NE(r.err.find("Verifying passed!"), std::string::npos) << r.err;
  r = Tool({"--ip", sim.Address(), "verify"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Verified 65536 bytes"), std::string::npos) << r.out;

  // Without --yes, erase refuses when not on a terminal (see the failure table), so scripted runs
  // must pass it.
  r = Tool({"--ip", sim.Address(), "erase", "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 only tests whether standard output begins with "CRC=".
  EXPECT_EQ(r.out.rfind("CRC=", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("Erasing Flash passed! (CRC="), std::string::npos);
  r = Tool({"--ip", sim.Address(), "info", "--json"});
  EXPECT_EQ(Parsed(r)["loaded_version"], "unknown") << r.out;
}

TEST_F(ToolTest, FailureClasses) {
  // Each simulator carries one fault. A 15-byte identity makes the tool see another model, a
  // planted zero at 0x510 is reported as illegal boot/loader data, and wear at 0x6007 lies inside
  // the setup block that the transmit test reads at 0x6000 to 0x6018.
  sim::SimProcess other({"--identity-length", "15"});
  sim::SimProcess planted({"--plant", "0x510=0"});
  sim::SimProcess worn({"--wear", "0x6007=1"});
  ASSERT_TRUE(other.Ready() && planted.Ready() && worn.Ready());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // With --attempts 2 this address fails quickly with "no answer" instead of hanging.
  const std::string nobody = sim::NextLoopbackAddress();  // nothing listens there
  // The expected codes are 2 for bad usage refused before contact, 3 when no suitable probe can be
  // reached, and 1 when an operation on a reached probe fails.
  const std::vector<Case> cases = {
      {"two channel forms", {"--ip", "127.0.0.1", "--port", "COM1", "info"}, 2, "excludes"},
      {"no command", {"--ip", "127.0.0.1"}, 2, "subcommand"},
      {"erase without --yes off a terminal", {"--ip", "127.0.0.1", "erase"}, 2, "--yes"},
      {"address text too long",
       {"--ip", "127.0.0.1", "transmit", "--subnet", "255.255.255.0000"},
       2,
       "Please enter no more than 15 characters."},
      {"nobody answers",
       {"--attempts", "2", "--ip", nobody, "info"},
       3,
       "no answer from the probe"},
      {"port not found", {"--port", "/dev/pxr-no-such-port", "info"}, 3, "not found"},
      {"not a serial port", {"--port", "/dev/null", "info"}, 3, "is not a serial port"},
      {"another probe model",
       {"--attempts", "1", "--ip", other.Address(), "info"},
       3,
       "There is no PXR9 connected!"},
      {"illegal data",
       {"--ip", planted.Address(), "erase", "--yes"},
       1,
       "Illegal data in boot/loader sectors detected!"},
      {"missing configuration file",
       {"--ip", planted.Address(), "transmit", "--host-ip", "", "--config-file", "/no/such.cfg"},
       1,
       "Transfer failed!"},
      {"setup block reads back otherwise",
       {"-v", "--ip", worn.Address(), "transmit", "--host-ip", "10.0.0.9"},
       1,
       "Writing setup data failed!\n"
       "pxr9tool: transmit: status -4008 (the setup data read back differs from what was "
       "written)\npxr9tool: Transfer failed! the setup data read back from the probe differs"},
      {"a directory as configuration file",
       {"-v", "--ip", planted.Address(), "transmit", "--host-ip", "", "--config-file", "/tmp"},
       1,
       "status -4010 (configuration file cannot be opened or is too large)"},
  };
  // All cases reuse the three simulators started above. Each message is matched as a substring of
  // standard error, so it only needs to be a distinctive fragment.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(ToolTest, UpdateFailures) {
  sim::SimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  test::TempDir empty;
  // Tool is bypassed here so that --firmware-dir points at an empty folder instead of the
  // fixture's firmware.
  ProcessResult r = test::RunProcess(
      PXR9TOOL_PATH, {"--firmware-dir", empty.Path(), "--ip", sim.Address(), "update"},
      {"XDG_CONFIG_HOME=" + config_.Path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no firmware file PX9PQ3GD"), std::string::npos) << r.err;

  // A file numbered above the sample's .106 is picked as the newest candidate. Its 120000 'S'
  // characters are then rejected as an invalid firmware file.
  std::ofstream(firmware_.File("PX9PQ3GD.107")) << std::string(120000, 'S') << "\n";
  r = Tool({"--ip", sim.Address(), "update"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Updating firmware failed!"), std::string::npos);
  EXPECT_NE(r.err.find("invalid firmware file"), std::string::npos) << r.err;
}

TEST_F(ToolTest, TransmitStoresConfigurationByteForByte) {
  const std::string flashFile = work_.File("flash.bin");
  sim::SimProcess sim({"--flash", flashFile});
  ASSERT_TRUE(sim.Ready());
  work_.Write("regs.def", std::string("REG 1\n"));
  const std::string config = work_.Write("board.cfg", std::string("[REGS]\n#1 FILE $regs.def\n"));
  const ProcessResult r =
      Tool({"--ip", sim.Address(), "transmit", "--pxr-ip", "10.1.2.3", "--subnet", "255.255.0.0",
            "--gateway", "10.1.0.1", "--host-ip", "", "--config-file", config});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Writing setup data passed"), std::string::npos);
  // The simulator writes its flash file on Stop, so it must be stopped before the image is read.
  sim.Stop();
  const Bytes flash = SavedFlash(flashFile);
  ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
  const Bytes head{0x02, 0x9A, 0x4E, 0x12, 0x34, 0x56, 0xFF, 0xFF, 10,   1,    2,    3,
                   255,  255,  0,    0,    10,   1,    0,    1,    0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Bytes(flash.begin() + 0x6000, flash.begin() + 0x6018), head);
  // Write returns the file's path, the same string passed as --config-file, so the setup block
  // stores that path text right after the 24-byte head.
  EXPECT_EQ(std::string(flash.begin() + 0x6018, flash.begin() + 0x6018 + config.size()), config);
  // 0x19 = 25 bytes, exactly the length of the configuration file's text: 7 for "[REGS]\n" plus 18
  // for the FILE line.
  EXPECT_EQ(std::string(flash.begin() + 0x200000, flash.begin() + 0x200019),
            "[REGS]\n#1 FILE $regs.def\n");
  // Seven bytes: a leading 0x81 followed by the six bytes of regs.def.
  EXPECT_EQ(std::string(flash.begin() + 0x210000, flash.begin() + 0x210007), "\x81REG 1\n");
}

TEST_F(ToolTest, PpcProfileLeavesTheConfigurationSectorsAlone) {
  const std::string flashFile = work_.File("flash.bin");
  // The planted bytes sit at the very offsets where the MPC85xx tool stores configuration data, so
  // any write there by the -ppc tool would change them.
  sim::SimProcess sim(
      {"--flash", flashFile, "--plant", "0x200000=0x12", "--plant", "0x210000=0x34"});
  ASSERT_TRUE(sim.Ready());
  // Unlike the MPC85xx tool, which fails on a missing configuration file, the -ppc tool exits 0
  // here.
  ProcessResult r = Tool(
      {"--ip", sim.Address(), "transmit", "--host-ip", "", "--config-file", "/no/such.cfg"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = Tool({"--ip", sim.Address(), "info", "--json"}, true);
  EXPECT_EQ(Parsed(r)["newest_version"], "1.05") << r.out;
  EXPECT_EQ(Parsed(r)["target"], "PPC6xx/7xx/82xx/83xx");
  EXPECT_EQ(Parsed(r)["model"], "pxr9-ppc");
  r = Tool({"--ip", sim.Address(), "update"}, true);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = Tool({"--ip", sim.Address(), "info", "--json"}, true);
  EXPECT_EQ(Parsed(r)["loaded_version"], "1.05") << r.out;
  // The MPC85xx tool sees the other family's firmware as unknown.
  r = Tool({"--ip", sim.Address(), "info", "--json"});
  EXPECT_EQ(Parsed(r)["loaded_version"], "unknown") << r.out;
  sim.Stop();
  const Bytes flash = SavedFlash(flashFile);
  ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
  EXPECT_EQ(flash[0x200000], 0x12);
  EXPECT_EQ(flash[0x210000], 0x34);
  // These are the four bytes just before where the MPC85xx tool stores the configuration path, and
  // here they stay erased.
  EXPECT_EQ(Bytes(flash.begin() + 0x6014, flash.begin() + 0x6018), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ToolTest, StoredSettingsChooseTheChannel) {
  sim::SimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const std::string nobody = sim::NextLoopbackAddress();
  // Settings exactly as the dialogs store them: each tool reads its own profile's section.
  struct Case {
    bool ppc;
    std::string mpcAddress, ppcAddress;
  };
  // In each case only the tool's own section names the live simulator, while the other names an
  // address where nothing listens. If a tool read the wrong section, it would fail with --attempts
  // 1.
  for (const Case& c : {Case{false, sim.Address(), nobody}, Case{true, nobody, sim.Address()}}) {
    SCOPED_TRACE(c.ppc ? "PPC" : "MPC85xx");
    // Tool sets XDG_CONFIG_HOME to config_, so this is where the tool looks for the stored
    // dialogs' settings.
    std::filesystem::create_directories(config_.Path() + "/Quellin");
    std::ofstream(config_.Path() + "/Quellin/Zelvar.conf")
        << "[Setup%20MPC85xx]\nComPort=0\nPxrIP=" << c.mpcAddress
        << "\n\n[Setup%20PPC6xx%252F7xx]\nComPort=0\nPxrIP=" << c.ppcAddress << "\n";
    const ProcessResult r = Tool({"--attempts", "1", "info", "--json"}, c.ppc);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Parsed(r)["channel"], "NETWORK " + sim.Address()) << r.out;
  }
}

TEST_F(ToolTest, StartsTheFirmwareOnTheWayOutUnlessToldToStay) {
  struct Case {
    std::vector<std::string> args;
    bool started;
  };
  // Only --stay-in-loader should suppress the start-firmware request when the tool exits.
  const std::vector<Case> cases = {
      {{"info"}, true},
      {{"--stay-in-loader", "info"}, false},
      {{"erase", "--yes"}, true},
      {{"transmit", "--pxr-ip", "10.0.0.5"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A fresh simulator per case keeps each returned log limited to that one run.
    sim::SimProcess sim({});
    ASSERT_TRUE(sim.Ready());
    std::vector<std::string> args = {"--ip", sim.Address()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Stop returns the simulator's log, which is then searched for the start-firmware request.
    const std::string simLog = sim.Stop();
    EXPECT_EQ(simLog.find("start-firmware request received") != std::string::npos, c.started)
        << simLog;
  }
}

TEST_F(ToolTest, InfoJsonEscapesTheProbesBytes) {
  // The serial number mixes a byte above 0x7F, a control byte, a quote and a backslash so every
  // escaping path is exercised.
  sim::SimProcess sim({"--serial-number", "AB\xE9\x01\"\\XY"});
  ASSERT_TRUE(sim.Ready());
  const ProcessResult r = Tool({"--ip", sim.Address(), "info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(R"("serial_number":"AB\u00e9\u0001\"\\XY")"), std::string::npos) << r.out;
  EXPECT_EQ(Parsed(r)["serial_number"], "AB\u00e9\u0001\"\\XY");
  // Every output byte below 0x80 proves the JSON is pure ASCII.
  for (unsigned char c : r.out) EXPECT_LT(c, 0x80) << r.out;
}

TEST_F(ToolTest, SerialPortAndTrace) {
  sim::SimProcess sim({"--pty"}, false);
  ASSERT_TRUE(sim.Ready());
  // --trace writes each frame to standard error as a direction arrow, the byte count and then the
  // hex bytes.
  const ProcessResult r = Tool({"--port", sim.PtyPath(), "--speed", "57600", "--trace", "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Serial number:   12345678"), std::string::npos);
  EXPECT_NE(r.err.find(">>    3: 00 01 01"), std::string::npos) << r.err;  // a ping
  EXPECT_NE(r.err.find("<<   23: 40 15 64 00 6A"), std::string::npos);     // the identity reply
}

// Speed changes the probe leaves unanswered through every handshake of an attempt make one
// failed attempt, not an unusable port: the next attempt connects.
TEST_F(ToolTest, AnUnansweredSpeedChangeIsTriedAgain) {
  // Muting as many speed changes as the link has handshake tries makes the whole first attempt
  // fail. Success then proves a later attempt reopened the port properly.
  const std::string muted = std::to_string(pxr9::Link::kHandshakeTries);
  sim::SimProcess sim({"--pty", "--mute-speed-changes", muted}, false);
  ASSERT_TRUE(sim.Ready());
  const ProcessResult r = Tool({"--port", sim.PtyPath(), "--speed", "57600", "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Serial number:   12345678"), std::string::npos) << r.out;
}

TEST_F(ToolTest, PortsListsTheMapAndStoresOverrides) {
  // --map both stores the override and prints the full map, including the default COM5 entry.
  ProcessResult r = Tool({"ports", "--map", "COM3=/dev/ttyUSB9"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("COM3=/dev/ttyUSB9"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("COM5=/dev/ttyUSB0"), std::string::npos);
  // A plain run still lists COM3's override, which shows it was saved in the private settings
  // store.
  r = Tool({"ports"});
  EXPECT_NE(r.out.find("COM3=/dev/ttyUSB9"), std::string::npos);
  r = Tool({"ports", "--map", "COM20=/dev/x"});
  // COM20 is refused with usage code 2.
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

// There is no firmware folder or --firmware-dir here. The fixture serves checks that fail before
// contact and runs needing only a settings store.
class ToolUsageTest : public ::testing::Test {
 protected:
  ProcessResult Tool(std::vector<std::string> args) {
    return test::RunProcess(PXR9TOOL_PATH, args,
                            {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()});
  }
  test::TempDir config_;
};

// Refused before anything is sent: exit status 2 and a message that says what to do.
TEST_F(ToolUsageTest, UsageErrorsTable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"an empty --ip", {"--ip", "", "erase", "--yes"}, "--ip needs an address"},
      {"an empty --channel", {"--channel", "", "info"}, "--channel needs a channel spec"},
      {"an empty --port", {"--port", "", "info"}, "--port needs a port name"},
      {"text after the address",
       {"--ip", "127.0.0.1 junk", "info"},
       "unexpected text after the address"},
      {"a port name without its folder",
       {"--port", "ttyUSB0", "info"},
       "did you mean /dev/ttyUSB0?"},
      {"a speed off the list", {"--port", "COM1", "--speed", "1234", "info"}, "1234"},
      {"an unknown command", {"--ip", "127.0.0.1", "updat"}, "did you mean 'update'?"},
      {"an option after the command",
       {"info", "--ip", "127.0.0.1"},
       "the option --ip belongs before the command"},
      {"a subnet that is no address",
       {"--ip", "127.0.0.1", "transmit", "--subnet", "300.1.1.1"},
       "--subnet is not an address of four numbers 0-255"},
      {"a probe address with three parts",
       {"--ip", "127.0.0.1", "transmit", "--pxr-ip", "10.0.1"},
       "--pxr-ip is not an address"},
      {"no channel on a fresh account", {"info"}, "no channel: give --ip ADDR"},
      {"an address out of range", {"--ip", "999.1.1.1", "info"}, "--ip is not an address"},
      {"an address with a letter", {"--ip", "10.0.0.5x", "info"}, "--ip is not an address"},
      {"COM0", {"--port", "COM0", "info"}, "unknown port name COM0"},
      {"a directory as port", {"--port", "/tmp", "info"}, "is a directory, not a serial port"},
      {"an empty speed", {"--port", "COM1", "--speed", "", "info"}, "--speed"},
      {"the probe address 0.0.0.0",
       {"--ip", "127.0.0.1", "transmit", "--pxr-ip", "0.0.0.0"},
       "Invalid IP address!"},
      {"a missing firmware folder",
       {"--firmware-dir", "/no/such/folder", "--ip", "127.0.0.1", "update"},
       "--firmware-dir /no/such/folder is not a folder"},
  };
  // Every case must exit 2 before any probe traffic, with a hint on standard error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = Tool(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(ToolUsageTest, VersionLines) {
  ProcessResult r = Tool({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("pxr9tool ") + PXR_VERSION + " (MPC85xx)\n");
  // No environment is passed, since printing the version reads no settings.
  r = test::RunProcess(PXR9TOOL_PPC_PATH, {"--version"});
  EXPECT_EQ(r.out, std::string("pxr9tool-ppc ") + PXR_VERSION + " (PPC6xx/7xx/82xx/83xx)\n");
}

TEST_F(ToolUsageTest, TransmitSaysWhatItWillStore) {
  sim::SimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  test::TempDir dir;
  dir.Write("core.regs", std::string(300, 'r'));
  const std::string config = dir.Write("board.cfg", "[REGS]\n#1 FILE $core.regs\n");
  const ProcessResult r = Tool({"--ip", sim.Address(), "transmit", "--pxr-ip", "10.0.0.5",
                                "--host-ip", "", "--config-file", config});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Storing: PXR IP 10.0.0.5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("copies " + config + " (26 bytes) into the probe"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("copies " + dir.Path() + "/core.regs (300 bytes) into the probe"),
            std::string::npos)
      << r.out;
}

TEST_F(ToolUsageTest, TheStoredChannelSaysWhereItCameFrom) {
  sim::SimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  std::filesystem::create_directories(config_.Path() + "/Quellin");
  std::ofstream(config_.Path() + "/Quellin/Zelvar.conf")
      << "[Setup%20MPC85xx]\nComPort=0\nPxrIP=" << sim.Address() << "\n";
  const ProcessResult r = Tool({"info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Channel: NETWORK " + sim.Address() + ", from the pxr9setup settings"),
            std::string::npos)
      << r.err;
}

TEST_F(ToolUsageTest, CtrlCDuringAnUpdate) {
  test::TempDir firmware;
  std::string error;
  // A default sample firmware is used, and the error text is not checked.
  sim::WriteSampleFirmware(firmware.Path(), "PX9PQ3GD", {}, error);
  for (int presses : {1, 2}) {
    SCOPED_TRACE(presses);
    test::TempDir work;
    const std::string flash = work.File("flash.bin");
    // --program-ms 5 slows programming so the interrupt arrives while the firmware area is being
    // written.
    sim::SimProcess sim({"--flash", flash, "--program-ms", "5"});
    ASSERT_TRUE(sim.Ready());
    const ProcessResult r = test::RunProcess(
        PXR9TOOL_PATH, {"--firmware-dir", firmware.Path(), "--ip", sim.Address(), "update"},
        {"XDG_CONFIG_HOME=" + config_.Path()}, "Programming Firmware ...\n", presses);
    // 130 is the shell convention for a process ended by SIGINT (128 + 2), expected for both one
    // and two presses.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    if (presses == 1) {
      // The request under way was finished, the state said, the probe left in its loader.
      EXPECT_NE(r.err.find("interrupted: the firmware area may be erased or partly programmed"),
                std::string::npos)
          << r.err;
      // After a single press the tool must not send start-firmware, because the image may be
      // incomplete.
      const std::string log = sim.Stop();
      EXPECT_EQ(log.find("start-firmware"), std::string::npos) << log;
    }
    sim.Stop();
    std::ifstream in(flash, std::ios::binary);
    Bytes image(4);
    // The four bytes read at 0x100000 must not be the marker pattern, whichever number of presses
    // stopped the update.
    in.seekg(0x100000);
    in.read(reinterpret_cast<char*>(image.data()), 4);
    EXPECT_NE(image, (Bytes{0xAA, 0x55, 0x55, 0xAA}));  // never a marker on a partial image
  }
}

// An erase stopped part-way says which sectors it erased: the text on standard error, and
// "erased_sectors" with the error in the JSON object.
TEST_F(ToolUsageTest, AnEraseStoppedPartWaySaysWhatWasErased) {
  // Formats addresses the way the tool prints them, for example 0x00002000: eight uppercase hex
  // digits.
  const auto hex = [](uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return std::string(text);
  };
  const auto sectors = Pxr9FlashLayout().sectors;
  // --erase-ms 30 slows each sector erase so the Ctrl-C lands after the first sector but before
  // the last.
  sim::SimProcess sim({"--erase-ms", "30"});
  ASSERT_TRUE(sim.Ready());
  // Ctrl-C once the first sector is erased.
  const ProcessResult r =
      test::RunProcess(PXR9TOOL_PATH, {"--ip", sim.Address(), "erase", "--yes", "--json"},
                       {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()},
                       "Erasing Flash ... ( 1% )\n");
  EXPECT_EQ(r.exitCode, 130) << r.err;
  const Json j = Parsed(r);
  ASSERT_TRUE(j["erased_sectors"].is_array()) << r.out;
  const size_t erased = j["erased_sectors"].size();
  ASSERT_GT(erased, 0u) << r.out;
  // Requiring fewer than all sectors guarantees the erase stopped part-way and that
  // sectors[erased] exists for the message below.
  ASSERT_LT(erased, sectors.size()) << r.out;
  for (size_t i = 0; i < erased; ++i) EXPECT_EQ(j["erased_sectors"][i], hex(sectors[i]));
  // The text begins at a fixed 0x00002000. The check against sectors[0] above only agrees with
  // this if the layout's first sector has that address.
  const std::string text = "the flash sectors 0x00002000 to " + hex(sectors[erased - 1]) +
                           " were erased, " + hex(sectors[erased]) + " and the later ones not";
  EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
  // The same sentence must appear in the JSON error message as well as on standard error.
  EXPECT_NE(j["error"]["message"].get<std::string>().find(text), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pxr
