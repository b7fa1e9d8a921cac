// pxrtool end to end against pxrsim: model detection, list, --probe, info with the stored
// network configuration, update --file/--force, backup and restore for both models, JSON on
// every outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/firmware_writer.h"
#include "sim/sim_process.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace pxr {
namespace {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;
using test::ProcessResult;

// The fixture holds firmware for every profile: PX9PQ3GD with default sample settings, PX9COPGD
// version 105, PX7COPGD version 107 at 0x01040000, and logic file COPJED70.105. update therefore
// finds a file whichever model is detected.
class PxrToolTest : public ::testing::Test {
 protected:
  PxrToolTest() {
    std::string error;
    sim::WriteSampleFirmware(firmware_.Path(), "PX9PQ3GD", {}, error);
    sim::SampleFirmware ppc;
    ppc.family = 0x13;
    ppc.version = 105;
    sim::WriteSampleFirmware(firmware_.Path(), "PX9COPGD", ppc, error);
    sim::SampleFirmware pxr7;
    pxr7.family = 0x13;
    pxr7.version = 107;
    pxr7.flashAddress = 0x01040000;
    sim::WriteSampleFirmware(firmware_.Path(), "PX7COPGD", pxr7, error);
    sim::WriteSampleJedec(firmware_.Path(), "COPJED70", 105, error);
  }

  ProcessResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--firmware-dir", firmware_.Path()});
    return test::RunProcess(PXRTOOL_PATH, args,
                            {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()});
  }
  // Any parsed JSON is kept, arrays included, because list --json prints an array. Output that
  // does not parse gives null.
  static Json Parsed(const ProcessResult& r) {
    Json j = Json::parse(r.out, nullptr, false);
    return j.is_discarded() ? Json() : j;
  }
  static Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A PXR7 simulator on a pty. It keeps a flash file only when extra passes --flash.
  std::unique_ptr<sim::SimProcess> Pxr7(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--model", "pxr7", "--pty"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<sim::SimProcess>(args, false);
    EXPECT_TRUE(sim->Ready());
    return sim;
  }

  test::TempDir firmware_;
  test::TempDir config_;
  test::TempDir work_;
};

TEST_F(PxrToolTest, ListFindsBothModelsOnPtysAndUdpInOneCall) {
  auto pxr7 = Pxr7({"--serial-number", "77777777"});
  // serial9 can be reached only through its pty (--no-udp), and udp9 only over the network. nobody
  // is a loopback address no simulator serves.
  sim::SimProcess serial9({"--pty", "--no-udp", "--serial-number", "99999999"}, false);
  sim::SimProcess udp9({"--serial-number", "88888888"});
  ASSERT_TRUE(serial9.Ready() && udp9.Ready());
  const std::string nobody = sim::NextLoopbackAddress();
  ProcessResult r = Tool({"-v", "--attempts", "1", "list", "--port", pxr7->PtyPath(), "--port",
                          serial9.PtyPath(), "--ip", udp9.Address(), "--ip", nobody, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Json j = Parsed(r);
  ASSERT_TRUE(j.is_array()) << r.out;
  // Three entries: the silent address adds none. The order follows the channels given, ports first
  // here.
  ASSERT_EQ(j.size(), 3u) << r.out;
  EXPECT_EQ(j[0]["port"], pxr7->PtyPath());
  EXPECT_EQ(j[0]["model"], "pxr7");
  EXPECT_EQ(j[0]["serial_number"], "77777777");
  EXPECT_EQ(j[1]["port"], serial9.PtyPath());
  EXPECT_EQ(j[1]["model"], "pxr9");
  EXPECT_EQ(j[1]["serial_number"], "99999999");
  EXPECT_EQ(j[2]["ip"], udp9.Address());
  EXPECT_EQ(j[2]["serial_number"], "88888888");
  // Every entry carries these fields, whatever its model.
  for (const auto& probe : j) {
    for (const char* key : {"loader_version", "loaded_version", "pxr_ip", "mac_address"}) {
      EXPECT_TRUE(probe.contains(key)) << key;
    }
  }
  // Lines, and with -v the candidates where nothing answers.
  r = Tool({"-v", "list", "--port", pxr7->PtyPath(), "--ip", udp9.Address(), "--ip", nobody});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(pxr7->PtyPath() + ": PXR7, serial 77777777, loader 1.06"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(nobody + ": nothing answers"), std::string::npos) << r.out;
  // The probes stay in their loaders.
  EXPECT_EQ(pxr7->Stop().find("start-firmware"), std::string::npos);
  EXPECT_EQ(udp9.Stop().find("start-firmware"), std::string::npos);
}

TEST_F(PxrToolTest, ProbePicksTheCandidateBySerialNumber) {
  auto pxr7 = Pxr7({"--serial-number", "77777777"});
  sim::SimProcess udp9({"--serial-number", "88888888"});
  ASSERT_TRUE(udp9.Ready());
  // With two candidates, --probe picks the one whose serial number matches.
  ProcessResult r = Tool(
      {"--port", pxr7->PtyPath(), "--ip", udp9.Address(), "--probe", "77777777", "info", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Parsed(r)["model"], "pxr7") << r.out;
  r = Tool(
      {"--port", pxr7->PtyPath(), "--ip", udp9.Address(), "--probe", "12121212", "info", "--json"});
  // With no match the tool exits 3, and the message lists the candidate channels it tried.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const Json j = Parsed(r);
  EXPECT_EQ(j["outcome"], "failed");
  const std::string message = j["error"]["message"];
  EXPECT_NE(message.find(pxr7->PtyPath()), std::string::npos) << message;
  EXPECT_NE(message.find(udp9.Address()), std::string::npos) << message;
}

TEST_F(PxrToolTest, InfoSaysTheModelAndTheStoredNetwork) {
  auto pxr7 = Pxr7();
  sim::SimProcess udp9({});
  sim::SimProcess ppc({});
  ASSERT_TRUE(udp9.Ready() && ppc.Ready());
  // Each PXR9 is updated first with its model named, because a PXR9 without firmware needs
  // --model, as RefusalsAndFailures shows. The later info calls then detect the model without it.
  ASSERT_EQ(Tool({"--ip", udp9.Address(), "--model", "pxr9", "update"}).exitCode, 0);
  ASSERT_EQ(Tool({"--ip", ppc.Address(), "--model", "pxr9-ppc", "update"}).exitCode, 0);
  ASSERT_EQ(Tool({"--ip", udp9.Address(), "transmit", "--pxr-ip", "10.1.2.3", "--host-ip",
                  "10.1.2.4", "--config-file", "board.cfg"})
                .exitCode,
            0);
  struct Case {
    std::vector<std::string> channel;
    const char* modelLine;
    const char* model;
  } cases[] = {
      {{"--port", pxr7->PtyPath()}, "Model:                 PXR7\n", "pxr7"},
      {{"--ip", udp9.Address()}, "Model:           PXR9 (MPC85xx firmware)\n", "pxr9"},
      {{"--ip", ppc.Address()}, "Model:           PXR9 (PPC6xx/7xx firmware)\n", "pxr9-ppc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::vector<std::string> args = c.channel;
    args.push_back("info");
    ProcessResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 returns 0 only when stdout starts with the model line.
    EXPECT_EQ(r.out.rfind(c.modelLine, 0), 0u) << r.out;
    args.push_back("--json");
    r = Tool(args);
    EXPECT_EQ(Parsed(r)["model"], c.model) << r.out;
  }
  const Json stored = Parsed(Tool({"--ip", udp9.Address(), "info", "--json"}));
  EXPECT_EQ(stored["pxr_ip"], "10.1.2.3");
  // No subnet was given to transmit, yet the stored block reads back as 255.255.255.0.
  EXPECT_EQ(stored["subnet_mask"], "255.255.255.0");
  EXPECT_EQ(stored["host_ip"], "10.1.2.4");
  EXPECT_EQ(stored["config_file"], "board.cfg");
  // The PXR7 simulator never received a setup block, so every network field is null.
  const Json erased = Parsed(Tool({"--port", pxr7->PtyPath(), "info", "--json"}));
  for (const char* key : {"pxr_ip", "subnet_mask", "gateway", "host_ip", "config_file"}) {
    EXPECT_TRUE(erased[key].is_null()) << key;
  }
  // pxr9tool says which tool fits a probe of the other profile.
  const ProcessResult r = test::RunProcess(PXR9TOOL_PATH, {"--ip", ppc.Address(), "info"},
                                           {"XDG_CONFIG_HOME=" + config_.Path()});
  EXPECT_NE(r.err.find("the probe runs PPC6xx/7xx firmware: pxr9tool-ppc fits it"),
            std::string::npos)
      << r.err;
}

TEST_F(PxrToolTest, RefusalsAndFailures) {
  sim::SimProcess blank({});  // a PXR9 without firmware
  auto pxr7 = Pxr7({"--flash", work_.File("f7.bin")});
  ASSERT_TRUE(blank.Ready());
  std::string error;
  sim::SampleFirmware old;
  old.family = 0x13;
  old.version = 105;
  old.flashAddress = 0x01040000;
  test::TempDir oldDir;
  // A PX7COPGD of version 105 in a folder of its own, older than the 1.07 programmed next.
  const std::string oldFile = sim::WriteSampleFirmware(oldDir.Path(), "PX7COPGD", old, error);
  // f7.bin now holds the 1.07 image, which none of the refused cases below may change.
  ASSERT_EQ(Tool({"--port", pxr7->PtyPath(), "--speed", "115200", "update"}).exitCode, 0);
  const std::string nobody = sim::NextLoopbackAddress();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"a PXR9 without firmware",
       {"--ip", blank.Address(), "info"},
       2,
       "give --model pxr9 (MPC85xx) or --model pxr9-ppc"},
      {"nobody answers", {"--attempts", "1", "--ip", nobody, "info"}, 3, "no probe answers on"},
      {"several channels without --probe",
       {"--ip", blank.Address(), "--ip", nobody, "info"},
       2,
       "give --probe SERIAL"},
      {"a missing --file",
       {"--port", pxr7->PtyPath(), "update", "--file", work_.File("none.107")},
       1,
       "cannot open firmware file " + work_.File("none.107")},
      {"an older firmware",
       {"--port", pxr7->PtyPath(), "update", "--file", oldFile},
       1,
       "would go back from 1.07 to 1.05; give --force to do it"},
      {"restore off a terminal without --yes",
       {"--port", pxr7->PtyPath(), "restore", work_.File("b.srec")},
       2,
       "restore needs --yes"},
      {"restore of a file that is no backup",
       {"--port", pxr7->PtyPath(), "restore", oldFile, "--yes"},
       1,
       "nothing was touched"},
      {"a PXR7 over the network",
       {"--ip", blank.Address(), "--model", "pxr7", "info"},
       2,
       "a PXR7 has no network channel"},
      {"an unknown model", {"--ip", blank.Address(), "--model", "pxr8", "info"}, 2, "pxr8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // --json is added to every case, and each must report failed with changed false.
    args.push_back("--json");
    const ProcessResult r = Tool(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const Json j = Parsed(r);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["outcome"], "failed");
    EXPECT_EQ(j["changed"], false);
    EXPECT_TRUE(j["error"]["message"].is_string()) << r.out;
  }
  pxr7->Stop();
  const Bytes flash = FileBytes(work_.File("f7.bin"));
  // Offset 0x40000 is 0x01040000 minus the flash base 0x01000000. The ASSERT makes sure the four
  // bytes lie inside the file before they are sliced out.
  ASSERT_GT(flash.size(), 0x40004u);
  EXPECT_EQ(Bytes(flash.begin() + 0x40000, flash.begin() + 0x40004),
            (Bytes{0xAA, 0x55, 0x55, 0xAA}));  // still the 1.07 image, marked
}

// backup, erase, restore: the flash ends as it began, on both models.
TEST_F(PxrToolTest, BackupEraseRestoreGivesTheSameFlash) {
  struct Case {
    const char* name;
    bool pxr7;
  } cases[] = {{"PXR9", false}, {"PXR7", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string flashFile = dir.File("flash.bin");
    // Every start uses the same flash file, so a restarted simulator begins with the flash the
    // previous one left. The PXR7 runs on a pty; the PXR9 is reached over the network with --model
    // pxr9.
    const auto start = [&] {
      std::vector<std::string> args = {"--flash", flashFile};
      if (c.pxr7) args.insert(args.end(), {"--model", "pxr7", "--pty"});
      auto sim = std::make_unique<sim::SimProcess>(args, !c.pxr7);
      EXPECT_TRUE(sim->Ready());
      return sim;
    };
    auto sim = start();
    std::vector<std::string> channel =
        c.pxr7 ? std::vector<std::string>{"--port", sim->PtyPath()}
               : std::vector<std::string>{"--ip", sim->Address(), "--model", "pxr9"};
    const auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), channel.begin(), channel.end());
      return Tool(args);
    };
    ASSERT_EQ(run({"update"}).exitCode, 0);
    ASSERT_EQ(run({"transmit", "--pxr-ip", "10.0.0.9"}).exitCode, 0);
    const std::string backup = dir.File("probe.srec");
    ProcessResult r = run({"backup", backup, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A backup only reads the probe, so changed is false.
    EXPECT_EQ(Parsed(r)["changed"], false);
    sim->Stop();
    const Bytes before = FileBytes(flashFile);
    ASSERT_GT(before.size(), 0u);
    std::ifstream header(backup);
    std::string s0;
    std::getline(header, s0);
    // The backup's first line must start with S0, the header record of a Motorola S-record file.
    EXPECT_EQ(s0.rfind("S0", 0), 0u);

    sim = start();
    // The new simulator has its own pty or address. channel[1], the value after --port or --ip, is
    // replaced with it.
    channel[1] = c.pxr7 ? sim->PtyPath() : sim->Address();
    ASSERT_EQ(run({"erase", "--yes"}).exitCode, 0);
    r = run({"restore", backup, "--yes", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Parsed(r)["changed"], true);
    sim->Stop();
    // Byte-for-byte equality of the whole flash file, taken before the erase and after the
    // restore.
    EXPECT_TRUE(FileBytes(flashFile) == before) << "the flash differs after the restore";
  }
}

TEST_F(PxrToolTest, Pxr7GatheredUpdateSendsFewerRequests) {
  auto sim = Pxr7();
  ProcessResult r = Tool({"--port", sim->PtyPath(), "update", "--force", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int plain = Parsed(r)["program_requests"];
  r = Tool({"--port", sim->PtyPath(), "update", "--force", "--gather", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int gathered = Parsed(r)["program_requests"];
  // Gathering must cut the requests more than tenfold. For example, 400 plain requests allow at
  // most 39 gathered ones.
  EXPECT_LT(gathered * 10, plain) << plain << " " << gathered;
  // The gathered update must still pass verification.
  r = Tool({"--port", sim->PtyPath(), "verify", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

TEST(PxrPingTest, VersionAndCouldNotConnect) {
  ProcessResult r = test::RunProcess(PXRPING_PATH, {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // --version prints exactly the program name, the build's version and a newline.
  EXPECT_EQ(r.out, std::string("pxrping ") + PXR_VERSION + "\n");
  sim::SimProcess pxr7({"--model", "pxr7", "--pty"}, false);
  ASSERT_TRUE(pxr7.Ready());
  // A serial channel "PORT SPEED" to a PXR7 simulator: pxrping exits 3 with "could not connect".
  r = test::RunProcess(PXRPING_PATH, {"--channel", pxr7.PtyPath() + " 9600", "--count", "1"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("could not connect"), std::string::npos) << r.err;
  // A NETWORK channel to a loopback address nobody serves also exits 3.
  r = test::RunProcess(PXRPING_PATH,
                       {"--channel", "NETWORK " + sim::NextLoopbackAddress(), "--count", "1"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

TEST_F(PxrToolTest, CtrlCDuringABackupRemovesThePartialFile) {
  auto sim = Pxr7({"--pace"});
  const std::string backup = work_.File("probe.srec");
  const ProcessResult r = test::RunProcess(
      PXRTOOL_PATH, {"--port", sim->PtyPath(), "--speed", "57600", "backup", backup},
      {"XDG_CONFIG_HOME=" + config_.Path(), "HOME=" + config_.Path()}, "Reading Flash", 1);
  // 130 is 128 plus SIGINT's number, the usual exit status after Ctrl-C.
  EXPECT_EQ(r.exitCode, 130) << r.err;
  const std::string interrupted = "interrupted: no backup was written";
  const size_t at = r.err.find(interrupted);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(interrupted, at + 1), std::string::npos) << r.err;  // said once
  EXPECT_FALSE(std::filesystem::exists(backup));
  // Neither the backup nor its .part file may remain after the interrupt.
  EXPECT_FALSE(std::filesystem::exists(backup + ".part"));
  EXPECT_EQ(sim->Stop().find("start-firmware"), std::string::npos);
}

}  // namespace
}  // namespace pxr

namespace pxr {
namespace {

TEST_F(PxrToolTest, NoFirmwareFileSendsNothing) {
  auto pxr7 = Pxr7();
  sim::SimProcess udp9({});
  ASSERT_TRUE(udp9.Ready());
  test::TempDir empty;
  const std::vector<std::vector<std::string>> channels = {{"--port", pxr7->PtyPath()},
                                                          {"--ip", udp9.Address()}};
  for (const auto& channel : channels) {
    SCOPED_TRACE(channel[1]);
    std::vector<std::string> args = {"--firmware-dir", empty.Path()};
    args.insert(args.end(), channel.begin(), channel.end());
    args.insert(args.end(), {"update", "--json"});
    // Called directly, so the empty folder is the only --firmware-dir. Only XDG_CONFIG_HOME is set
    // for this run.
    const ProcessResult r =
        test::RunProcess(PXRTOOL_PATH, args, {"XDG_CONFIG_HOME=" + config_.Path()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no firmware file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(empty.Path()), std::string::npos) << r.err;
    EXPECT_EQ(Parsed(r)["changed"], false);
  }
  // Each simulator's log reports 0 requests, so the missing file stopped both runs before anything
  // was sent.
  EXPECT_NE(pxr7->Stop().find("pxrsim: 0 requests"), std::string::npos);
  EXPECT_NE(udp9.Stop().find("pxrsim: 0 requests"), std::string::npos);
}

}  // namespace
}  // namespace pxr
