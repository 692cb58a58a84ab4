// The five device file operations: their exact adb argument vectors, when they run nothing,
// and what the device ends up holding.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sections/configurator.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using namespace std::string_literals;

// Calls the configurator's push, pull and remove operations directly, with no button press, and
// compares the recorded adb calls, the returned outcomes and the files left on both sides. The
// call history grows through a test, so an expectation covers either the whole of it or the part
// after a remembered position. No test here attaches a device, so the expected calls carry no -s
// and serial in front. Local paths are relative to the work folder of the fake workspace.
class DeviceOperationsTest : public WindowTest {
protected:
  Vorda::vrcConfiguratorBase configurator{"VordaARApp", "./data"};
};

TEST_F(DeviceOperationsTest, EachOperationRunsItsAdbCommand) {
  struct Case {
    const char* name;
    // The configurator is passed as const, so an operation that stops being const no longer
    // compiles here. The generic lambdas below deduce that const through auto&.
    std::function<void(const Vorda::vrcConfiguratorBase&)> run;
    AdbCall expected;
  };
  // A folder push passes its destination on as given, while the push into a folder appends the
  // file name: Settings.lua and /sdcard/VordaARApp become /sdcard/VordaARApp/Settings.lua. A pull
  // keeps the blank in "log 1.log" without quotes because the path is an argument of its own; a
  // removal is one shell string and needs them.
  const std::vector<Case> cases = {
      {"push folder", [](auto& c) { c.PushToDevice("app_data", "/sdcard/VordaARApp"); },
       {"push", "app_data", "/sdcard/VordaARApp"}},
      {"push file into folder",
       [](auto& c) { c.PushFileToDeviceFolder("Settings.lua", "/sdcard/VordaARApp"); },
       {"push", "Settings.lua", "/sdcard/VordaARApp/Settings.lua"}},
      {"pull", [](auto& c) { c.PullFromDevice("/sdcard/VordaARApp/log 1.log", "./data"); },
       {"pull", "/sdcard/VordaARApp/log 1.log", "./data"}},
      {"remove file", [](auto& c) { c.RemoveDeviceFile("/sdcard/VordaARApp/a b.blob"); },
       {"shell", "rm '/sdcard/VordaARApp/a b.blob'"}},
      {"remove folder", [](auto& c) { c.RemoveDeviceFolder("/sdcard/VordaARApp/app_data"); },
       {"shell", "rm -r '/sdcard/VordaARApp/app_data'"}},
  };
  // Grows with the cases: after the third one it holds three calls. Comparing the whole history
  // each time also catches an operation that runs adb twice.
  std::vector<AdbCall> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run(configurator);
    expected.push_back(c.expected);
    EXPECT_EQ(workspace.AdbCalls(), expected);
  }
}

TEST_F(DeviceOperationsTest, EmptyPathsRunNothing) {
  configurator.PullFromDevice("", "./data");
  // An empty destination stops a pull just as an empty source does.
  configurator.PullFromDevice("/sdcard/VordaARApp/log1.log", "");
  configurator.RemoveDeviceFile("");
  configurator.RemoveDeviceFolder("");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// A device path that adb could read as an option or that does not start at the root, and any
// path with a NUL or a line break, never reaches adb; the outcome names it.
TEST_F(DeviceOperationsTest, RefusedPathsRunNothing) {
  const std::string broken = "a path may not hold a line break or a NUL byte";
  const std::string relative = "a device path must start with \"/\"";
  // The refusal shows control characters escaped, so a real line feed appears as a backslash and
  // an n. The s suffix keeps the NUL case whole; from a plain literal the string would end at the
  // NUL and hold just /sdcard/a. The last path breaks both rules and expects the line break as the
  // reason, so that check comes first.
  const struct {
    std::string path;
    std::string shown;
    std::string reason;
  } devicePaths[] = {
      {"/sdcard/a\nb", "/sdcard/a\\nb", broken},
      {"/sdcard/a\rb", "/sdcard/a\\rb", broken},
      {"/sdcard/a\0b"s, "/sdcard/a\\0b", broken},
      {"-a", "-a", relative},
      {"sdcard/VordaARApp", "sdcard/VordaARApp", relative},
      {"~/a", "~/a", relative},
      {"-a\n", "-a\\n", broken},
  };
  for (const auto& c : devicePaths) {
    SCOPED_TRACE(c.shown);
    const std::string refusal = "\"" + c.shown + "\" was not used: " + c.reason;
    EXPECT_EQ(configurator.PushToDevice("app_data", c.path).Message(), refusal);
    EXPECT_EQ(configurator.PullFromDevice(c.path, "./data").Message(), refusal);
    EXPECT_EQ(configurator.RemoveDeviceFile(c.path).Message(), refusal);
    EXPECT_EQ(configurator.RemoveDeviceFolder(c.path).Message(), refusal);
  }
  // A local path may be relative, unlike a device path, but may not begin with a dash.
  const struct {
    std::string path;
    std::string refusal;
  } localPaths[] = {
      {"-a", "\"-a\" was not used: adb would read a path that starts with \"-\" as an option"},
      {"./data/a\nb", "\"./data/a\\nb\" was not used: " + broken},
      {"./data/a\0b"s, "\"./data/a\\0b\" was not used: " + broken},
  };
  // The other argument is acceptable in both calls, so the refusal can come from the local path
  // alone.
  for (const auto& c : localPaths) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(configurator.PushToDevice(c.path, "/sdcard/VordaARApp").Message(), c.refusal);
    EXPECT_EQ(configurator.PullFromDevice("/sdcard/VordaARApp/log1.log", c.path).Message(),
              c.refusal);
  }
  // Covers both loops: seven device paths through four operations and three local paths through
  // two, 34 refused calls in all.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// Every other name reaches adb whole: as its own argument for the file service, and quoted for
// the device's shell, which then acts on exactly that file.
TEST_F(DeviceOperationsTest, AnyOtherPathReachesAdbWhole) {
  // The folder has to exist first: adb pull puts a file into an existing folder under its own
  // name, but takes any other target as the new file's name.
  std::filesystem::create_directory(workspace.WorkPath("data"));
  for (const std::string name :
       {"video (1).blob", "Aufnahme_\xc3\xbc.blob", "a&b.csv", "x'y.supp", "''", "$(reboot)",
        "`id`;\"q\"|*?\\", "-rf", " lead", "tab\there", "\x01\x7f\xff"}) {
    SCOPED_TRACE(name);
    const std::string path = "/sdcard/V A/" + name;
    workspace.PutDeviceFile(path, "bytes of " + name);
    const std::size_t before = workspace.AdbCalls().size();

    // The order matters. The pull makes the local copy that the push later sends, and the removal
    // in between proves that the push brought the file back. Removing the folder clears the device
    // for the next name.
    EXPECT_TRUE(configurator.PullFromDevice(path, "./data").Done());
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data") / name), "bytes of " + name);
    EXPECT_TRUE(configurator.RemoveDeviceFile(path).Done());
    EXPECT_FALSE(std::filesystem::exists(workspace.DevicePath(path)));
    EXPECT_TRUE(configurator.PushToDevice("data/" + name, path).Done());
    EXPECT_EQ(ReadWholeFile(workspace.DevicePath(path)), "bytes of " + name);
    EXPECT_TRUE(configurator.RemoveDeviceFolder("/sdcard/V A").Done());
    EXPECT_FALSE(std::filesystem::exists(workspace.DevicePath(path)));

    std::string quoted = "'/sdcard/V A/";
    // Within single quotes a shell takes everything literally except the quote itself, so each
    // quote closes the string, adds an escaped one and opens it again: x'y.supp ends up as
    // x'\''y.supp.
    for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::vector<AdbCall> calls = workspace.AdbCalls();
    EXPECT_EQ(std::vector<AdbCall>(calls.begin() + static_cast<long>(before), calls.end()),
              (std::vector<AdbCall>{{"pull", path, "./data"},
                                    {"shell", "rm " + quoted},
                                    {"push", "data/" + name, path},
                                    {"shell", "rm -r '/sdcard/V A'"}}));
  }
}

TEST_F(DeviceOperationsTest, FilesArriveAndLeaveThroughAdb) {
  // The carriage return is there to show that a pull keeps the bytes as they are.
  workspace.PutDeviceFile("/sdcard/VordaARApp/log7.log", "VideoBlobFile /sdcard/x.blob\r\n");
  workspace.PutWorkFile("Settings.lua", "settings text");
  std::filesystem::create_directory(workspace.WorkPath("data"));

  configurator.PullFromDevice("/sdcard/VordaARApp/log7.log", "./data");
  configurator.PushFileToDeviceFolder("Settings.lua", "/sdcard/VordaARApp");
  configurator.RemoveDeviceFile("/sdcard/VordaARApp/log7.log");

  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/log7.log")), "VideoBlobFile /sdcard/x.blob\r\n");
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            std::vector<std::string>{"Settings.lua"});
  EXPECT_EQ(ReadWholeFile(workspace.DevicePath("/sdcard/VordaARApp/Settings.lua")),
            "settings text");
}

}  // namespace
}  // namespace VordaTest
