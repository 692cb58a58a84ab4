#include "bridge/adb_commands.h"
#include "bridge/device_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tool_paths.h"
#include "unit/shell_quoting_cases.h"

namespace Vorda {
namespace {

using VordaTest::kQuotingCases;
using VordaTest::QuotingCase;

const std::string kAdb = Platform::kAdbPath;

TEST(AdbCommandsTest, EveryBuilderGivesOneArgumentPerElement) {
  const struct {
    const char* name;
    CommandLine built;
    Platform::ArgumentVector expected;
  } cases[] = {
      {"shell", Adb::Shell(Adb::kEchoExternalStorage),
       {kAdb, "shell", "echo $EXTERNAL_STORAGE"}},
      {"shell with quotes", Adb::Shell(Adb::RemoveFileCommand("/s/V/a b")),
       {kAdb, "shell", "rm '/s/V/a b'"}},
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
      {"device list", Adb::ListDevices(), {kAdb, "devices", "-l"}},
      {"device tracking", Adb::TrackDevices(), {kAdb, "track-devices"}},
      {"a device's own serial number", Adb::SerialNumberOf("192.168.1.20:37465"),
       {kAdb, "-s", "192.168.1.20:37465", "shell", "getprop ro.serialno"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.argv, c.expected);
    EXPECT_EQ(c.built.tool, Tool::Adb);
  }
}

// The chosen device comes right after adb's path, where adb reads its global options; other
// tools are not touched, and without a chosen device adb's command stays as it was.
TEST(AdbCommandsTest, CommandsForADeviceNameItFirst) {
  const CommandLine pull = Adb::Pull("/s/a", "./a");
  EXPECT_EQ(ForDevice(pull, "127.0.0.1:5555"),
            (CommandLine{Tool::Adb, {kAdb, "-s", "127.0.0.1:5555", "pull", "/s/a", "./a"}}));
  EXPECT_EQ(ForDevice(pull, ""), pull);
  const CommandLine ffmpeg = ToolCommand(Tool::Ffmpeg, {"-i", "x", "y"});
  EXPECT_EQ(ffmpeg.argv, (Platform::ArgumentVector{Platform::kFfmpegPath, "-i", "x", "y"}));
  EXPECT_EQ(ForDevice(ffmpeg, "R58M12345"), ffmpeg);
  // A tool is told by what the command says it runs, not by how its path is spelled.
  const CommandLine adbElsewhere{Tool::Adb, {"/usr/lib/android-sdk/platform-tools/adb", "pull"}};
  EXPECT_EQ(ForDevice(adbElsewhere, "R58M12345").argv,
            (Platform::ArgumentVector{adbElsewhere.argv[0], "-s", "R58M12345", "pull"}));
}

TEST(AdbCommandsTest, DeviceShellCommandsQuoteThePath) {
  EXPECT_EQ(Adb::RemoveFileCommand("/s/V/a b"), "rm '/s/V/a b'");
  EXPECT_EQ(Adb::RemoveFolderCommand("/s/V/Old Data"), "rm -r '/s/V/Old Data'");
  EXPECT_EQ(Adb::RemoveFileCommand("/s/V/x'y.supp"), R"(rm '/s/V/x'\''y.supp')");
  // The pattern stays outside the quotes: the device's shell has to expand it.
  EXPECT_EQ(Adb::ListFilesCommand("/sdcard/Vorda AR", "log"), "ls '/sdcard/Vorda AR'/*.log");
  EXPECT_EQ(Adb::ListFilesCommand("/s/it's", "log"), R"(ls '/s/it'\''s'/*.log)");
}

TEST(AdbCommandsTest, ShellQuotedWrapsInSingleQuotesAndSpellsOutEachQuote) {
  for (const QuotingCase& c : kQuotingCases) {
    SCOPED_TRACE(c.name);
    const std::string quoted = Adb::ShellQuoted(c.value);
    EXPECT_EQ(quoted, c.quoted);
    // Whatever the value starts with ("-", "~", "$"...), the shell sees a quote first.
    EXPECT_TRUE(quoted.starts_with('\''));
  }
}

}  // namespace
}  // namespace Vorda
