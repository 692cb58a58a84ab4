#include "bridge/adb_commands.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(AdbCommandsTest, DeviceRemoveCommandsQuoteThePath) {
  EXPECT_EQ(Adb::RemoveFileCommand("/s/V/a b"), "rm \"/s/V/a b\"");
  EXPECT_EQ(Adb::RemoveFolderCommand("/s/V/Old Data"), "rm -r \"/s/V/Old Data\"");
}

}  // namespace
}  // namespace Vorda
