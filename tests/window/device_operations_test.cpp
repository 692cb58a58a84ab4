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

class DeviceOperationsTest : public WindowTest {
protected:
  Vorda::vrcConfiguratorBase configurator{"VordaARApp", "./data"};
};

TEST_F(DeviceOperationsTest, EachOperationRunsItsAdbCommand) {
  struct Case {
    const char* name;
    std::function<void(const Vorda::vrcConfiguratorBase&)> run;
    AdbCall expected;
  };
  const std::vector<Case> cases = {
      {"push folder", [](auto& c) { c.PushToDevice("app_data", "/sdcard/VordaARApp"); },
       {"push", "app_data", "/sdcard/VordaARApp"}},
      {"push file into folder",
       [](auto& c) { c.PushFileToDeviceFolder("Settings.lua", "/sdcard/VordaARApp"); },
       {"push", "Settings.lua", "/sdcard/VordaARApp/Settings.lua"}},
      {"pull", [](auto& c) { c.PullFromDevice("/sdcard/VordaARApp/log 1.log", "./data"); },
       {"pull", "/sdcard/VordaARApp/log 1.log", "./data"}},
      {"remove file", [](auto& c) { c.RemoveDeviceFile("/sdcard/VordaARApp/a b.blob"); },
       {"shell", "rm \"/sdcard/VordaARApp/a b.blob\""}},
      {"remove folder", [](auto& c) { c.RemoveDeviceFolder("/sdcard/VordaARApp/app_data"); },
       {"shell", "rm -r \"/sdcard/VordaARApp/app_data\""}},
  };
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
  configurator.PullFromDevice("/sdcard/VordaARApp/log1.log", "");
  configurator.RemoveDeviceFile("");
  configurator.RemoveDeviceFolder("");
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// A path built from what the device said never reaches a command when it holds anything but
// plain path characters.
TEST_F(DeviceOperationsTest, RefusedValuesRunNothing) {
  const std::vector<std::string> hostile = {
      "/sdcard/\"; reboot; \"", "/sdcard/$(reboot)", "/sdcard/`reboot`", "/sdcard/a;b",
      "/sdcard/a&b",           "/sdcard/a|b",       "/sdcard/a\nb",      "/sdcard/%TEMP%",
      "/sdcard/*.log",         "/sdcard/a'b",
  };
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    configurator.PushToDevice("app_data", value);
    configurator.PushToDevice(value, "/sdcard/VordaARApp");
    configurator.PushFileToDeviceFolder("Settings.lua", value);
    configurator.PushFileToDeviceFolder(value, "/sdcard/VordaARApp");
    configurator.PullFromDevice(value, "./data");
    configurator.PullFromDevice("/sdcard/VordaARApp/log1.log", "./data/" + value);
    configurator.RemoveDeviceFile(value);
    configurator.RemoveDeviceFolder(value);
  }
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(DeviceOperationsTest, FilesArriveAndLeaveThroughAdb) {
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
