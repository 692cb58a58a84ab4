#include "bridge/adb_commands.h"
#include "bridge/device_bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace Vorda {
namespace {

const std::string kAdb = "../Tools/platform-tools/adb";

TEST(AdbCommandsTest, EveryBuilderGivesOneArgumentPerElement) {
  const struct {
    const char* name;
    CommandLine built;
    CommandLine expected;
  } cases[] = {
      {"shell", Adb::Shell(Adb::kEchoExternalStorage),
       {kAdb, "shell", "echo $EXTERNAL_STORAGE"}},
      {"shell with quotes", Adb::Shell(Adb::RemoveFileCommand("/s/V/a b")),
       {kAdb, "shell", "rm \"/s/V/a b\""}},
      {"push", Adb::Push("data/My Video.mp4", "/sdcard/V A/"),
       {kAdb, "push", "data/My Video.mp4", "/sdcard/V A/"}},
      {"pull", Adb::Pull("/sdcard/V A/x.log", "./data/x y"),
       {kAdb, "pull", "/sdcard/V A/x.log", "./data/x y"}},
      {"install", Adb::Install("VordaARApp.apk"),
       {kAdb, "install", "-r", "-g", "VordaARApp.apk"}},
      {"install with blank", Adb::Install("My App.apk"),
       {kAdb, "install", "-r", "-g", "My App.apk"}},
      {"uninstall", Adb::Uninstall("com.vorda.arapp"), {kAdb, "uninstall", "com.vorda.arapp"}},
      {"pull of several files", Adb::PullFiles({"/s/V/a b.log", "/s/V/c.log"}, "./data"),
       {kAdb, "pull", "/s/V/a b.log", "/s/V/c.log", "./data"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

// The chosen device comes right after adb's path, where adb reads its global options; other
// tools are not touched, and without a chosen device adb's command stays as it was.
TEST(AdbCommandsTest, CommandsForADeviceNameItFirst) {
  const CommandLine pull = Adb::Pull("/s/a", "./a");
  EXPECT_EQ(ForDevice(pull, "127.0.0.1:5555"),
            (CommandLine{kAdb, "-s", "127.0.0.1:5555", "pull", "/s/a", "./a"}));
  EXPECT_EQ(ForDevice(pull, ""), pull);
  const CommandLine ffmpeg{"../Tools/ffmpeg", "-i", "x", "y"};
  EXPECT_EQ(ForDevice(ffmpeg, "R58M12345"), ffmpeg);
}

TEST(AdbCommandsTest, DeviceRemoveCommandsQuoteThePath) {
  EXPECT_EQ(Adb::RemoveFileCommand("/s/V/a b"), "rm \"/s/V/a b\"");
  EXPECT_EQ(Adb::RemoveFolderCommand("/s/V/Old Data"), "rm -r \"/s/V/Old Data\"");
}

}  // namespace
}  // namespace Vorda
