// vorda-device-sim's newer services, driven by the real adb: what a device that names its
// features (shell_v2, cmd, abb_exec, stat_v2, ls_v2, fixed_push_mkdir) makes adb do, next to
// the same commands against a legacy one (--legacy), which names none.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/file_size_limit.h"
#include "support/simulated_device.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Vorda::Platform::ToolResult;
using VordaTest::ReadWholeFile;
using VordaTest::SimulatedDevice;
using VordaTest::TemporaryFolder;
using VordaTest::WriteWholeFile;

struct Kind {
  const char* name;
  bool legacy;
};
const std::vector<Kind> kKinds = {{"modern", false}, {"legacy", true}};

bool HaveAdb() { return !VordaTest::FindOnPath("adb").empty(); }

SimulatedDevice::Options OfKind(const Kind& kind) {
  return {.simulatorArguments = {}, .legacy = kind.legacy};
}

// Whether the simulator's log holds a line that starts with prefix.
bool Logged(const SimulatedDevice& device, const std::string& prefix) {
  const auto log = device.Log();
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST(DeviceSimFeatures, InstallsAreStreamedAndRefusalsEndAdbWithStatusOne) {
  if (!HaveAdb()) GTEST_SKIP() << "adb is not installed";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device", OfKind(kind));
    const fs::path apk = temp.Path() / "VordaARApp.apk";
    const std::string bytes = "PK\x03\x04 manifest package=\"com.VordaARApp\" end";
    WriteWholeFile(apk, bytes);

    const ToolResult installed =
        device.Server().Run({"-s", device.Serial(), "install", "-r", "-g", apk.string()});
    EXPECT_EQ(installed.exitStatus, 0) << installed.errorTail;
    EXPECT_EQ(device.Packages(), std::vector<std::string>{"com.VordaARApp"});
    if (kind.legacy) {
      EXPECT_TRUE(Logged(device, "service shell:pm 'install' '-r' '-g' "));
    } else {
      EXPECT_EQ(installed.output, "Performing Streamed Install\nSuccess\n");
      EXPECT_EQ(installed.errorTail, "") << "adb 34 asks the settings first; a phone answers";
      EXPECT_TRUE(Logged(device, "service abb_exec:package install -r -g -S " +
                                     std::to_string(bytes.size())));
      EXPECT_FALSE(Logged(device, "sync SEND")) << "a streamed install pushes nothing";
    }

    // A package that does not name itself: the streamed install has no file name to fall back
    // on, and the package manager refuses; the old way takes the file's stem.
    const fs::path nameless = temp.Path() / "Nameless.apk";
    WriteWholeFile(nameless, std::string("PK\x03\x04", 4) + std::string(300000, 'z'));
    const ToolResult refused =
        device.Server().Run({"-s", device.Serial(), "install", "-r", "-g", nameless.string()});
    if (kind.legacy) {
      EXPECT_EQ(refused.exitStatus, 0);
      EXPECT_EQ(device.Packages(), (std::vector<std::string>{"Nameless", "com.VordaARApp"}));
    } else {
      EXPECT_EQ(refused.exitStatus, 1);
      EXPECT_EQ(refused.output, "Performing Streamed Install\n");
      EXPECT_EQ(refused.errorTail, "adb: failed to install " + nameless.string() +
                                       ": Failure [INSTALL_PARSE_FAILED_MANIFEST_MALFORMED]\n");
      EXPECT_EQ(device.Packages(), std::vector<std::string>{"com.VordaARApp"});
    }
    // The APK's bytes are gone from the storage either way.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(device.Storage()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{".vorda-sim-packages"});

    const ToolResult removed =
        device.Server().Run({"-s", device.Serial(), "uninstall", "com.VordaARApp"});
    EXPECT_EQ(removed.exitStatus, 0);
    EXPECT_EQ(removed.output, "Success\n");
    if (!kind.legacy) {
      EXPECT_TRUE(Logged(device, "service shell,v2")) << "uninstall goes through cmd package";
    }
  }
}

// exec: as adb exec-out opens it reaches the package manager through cmd, as on a phone; a
// legacy device knows no exec: service.
TEST(DeviceSimFeatures, ExecReachesThePackageManager) {
  if (!HaveAdb()) GTEST_SKIP() << "adb is not installed";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device", OfKind(kind));
    WriteWholeFile(device.Storage() / ".vorda-sim-packages", "com.example.one\n");
    const ToolResult listed = device.Server().Run(
        {"-s", device.Serial(), "exec-out", "cmd package list packages"});
    const ToolResult removed = device.Server().Run(
        {"-s", device.Serial(), "exec-out", "cmd package uninstall com.example.one"});
    if (kind.legacy) {
      EXPECT_EQ(listed.output, "");
      EXPECT_EQ(device.Packages(), std::vector<std::string>{"com.example.one"});
    } else {
      EXPECT_EQ(listed.output, "package:com.example.one\n");
      EXPECT_EQ(removed.output, "Success\n");
      EXPECT_EQ(device.Packages(), std::vector<std::string>{});
    }
  }
}

TEST(DeviceSimFeatures, PullsGoThroughStatV2AndLsV2) {
  if (!HaveAdb()) GTEST_SKIP() << "adb is not installed";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device", OfKind(kind));
    WriteWholeFile(device.HostPath("/sdcard/VordaARApp/rec1/a.csv"), "a;b\n1;2\n");
    WriteWholeFile(device.HostPath("/sdcard/VordaARApp/rec1/deeper/b.blob"),
                   std::string(300000, 'b'));

    const fs::path local = temp.Path() / "rec1";
    const ToolResult folder = device.Server().Run(
        {"-s", device.Serial(), "pull", "/sdcard/VordaARApp/rec1", local.string()});
    EXPECT_EQ(folder.exitStatus, 0) << folder.output << folder.errorTail;
    EXPECT_EQ(ReadWholeFile(local / "a.csv"), "a;b\n1;2\n");
    EXPECT_EQ(ReadWholeFile(local / "deeper" / "b.blob"), std::string(300000, 'b'));
    EXPECT_EQ(Logged(device, "sync LIS2 /sdcard/VordaARApp/rec1"), !kind.legacy);
    EXPECT_EQ(Logged(device, "sync STA2 /sdcard/VordaARApp/rec1"), !kind.legacy);

    // A missing file, in the words of each way of asking.
    const std::string missing = "/sdcard/VordaARApp/missing.csv";
    const ToolResult absent =
        device.Server().Run({"-s", device.Serial(), "pull", missing, (temp.Path() / "m").string()});
    EXPECT_EQ(absent.exitStatus, 1);
    EXPECT_EQ(absent.output + absent.errorTail,
              kind.legacy ? "adb: error: remote object '" + missing + "' does not exist\n"
                          : "adb: error: failed to stat remote object '" + missing +
                                "': No such file or directory\n");
    EXPECT_FALSE(fs::exists(temp.Path() / "m"));
  }
}

// With fixed_push_mkdir the device makes a pushed file's folders itself, so adb sends no mkdir
// through the shell (this shell has none); a legacy device gets none either.
TEST(DeviceSimFeatures, APushedFolderTreeArrivesWithoutAShellMkdir) {
  if (!HaveAdb()) GTEST_SKIP() << "adb is not installed";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device", OfKind(kind));
    const fs::path local = temp.Path() / "app_data";
    WriteWholeFile(local / "model.bin", "model");
    WriteWholeFile(local / "maps" / "floor" / "room.map", "room");
    const ToolResult pushed = device.Server().Run(
        {"-s", device.Serial(), "push", local.string(), "/sdcard/VordaARApp/new/app_data"});
    EXPECT_EQ(pushed.exitStatus, 0) << pushed.output << pushed.errorTail;
    EXPECT_EQ(ReadWholeFile(device.HostPath("/sdcard/VordaARApp/new/app_data/model.bin")), "model");
    EXPECT_EQ(
        ReadWholeFile(device.HostPath("/sdcard/VordaARApp/new/app_data/maps/floor/room.map")),
        "room");
    EXPECT_FALSE(Logged(device, "service shell")) << "adb asked the shell to make folders";
  }
}

// adb gives up a pull on this computer's side (the local file cannot be written) and its
// client quits the sync session while the device still sends the file: the device stays
// attached, and the next command works.
TEST(DeviceSimFeatures, APullGivenUpOnThisSideLeavesTheDeviceAttached) {
  if (!HaveAdb()) GTEST_SKIP() << "adb is not installed";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryFolder temp;
    SimulatedDevice device(temp.Path() / "device", OfKind(kind));
    // Several packets' worth, so the device is mid-file when adb gives up.
    WriteWholeFile(device.HostPath("/sdcard/VordaARApp/big.blob"), std::string(3000000, 'x'));

    struct Case {
      const char* name;
      bool readOnlyFolder;  // else a file-size limit, as a full disk
    };
    for (const Case c : {Case{"read-only folder", true}, Case{"full disk", false}}) {
      SCOPED_TRACE(c.name);
      // The superuser writes into a read-only folder all the same.
      if (c.readOnlyFolder && ::geteuid() == 0) continue;
      const fs::path folder = temp.Path() / (std::string("into ") + c.name);
      fs::create_directories(folder);
      ToolResult pulled;
      if (c.readOnlyFolder) {
        ::chmod(folder.c_str(), 0555);
        pulled = device.Server().Run({"-s", device.Serial(), "pull",
                                      "/sdcard/VordaARApp/big.blob", (folder / "big").string()});
        ::chmod(folder.c_str(), 0755);
      } else {
        VordaTest::FileSizeLimit limit(100000);
        pulled = device.Server().Run({"-s", device.Serial(), "pull",
                                      "/sdcard/VordaARApp/big.blob", (folder / "big").string()});
      }
      EXPECT_EQ(pulled.exitStatus, 1);
      EXPECT_NE((pulled.output + pulled.errorTail).find("cannot"), std::string::npos)
          << pulled.output << pulled.errorTail;

      const ToolResult next =
          device.Server().Run({"-s", device.Serial(), "shell", "echo still here"});
      EXPECT_EQ(next.output, "still here\n") << next.errorTail;
      EXPECT_NE(device.Adb({"devices"}).find(device.Serial() + "\tdevice\n"), std::string::npos);
    }
  }
}

}  // namespace
