// Copying the local "app_data" folder to the device and deleting it there.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {


// Gives every test a device whose storage path is known and whose app folder exists. The answer
// ends in a line feed, which must not reach the paths built from it. Settings.lua makes the folder
// exist before a push and shows after a delete that its neighbours were spared.
class AppDataTest : public WindowTest {
protected:
  void SetUp() override {
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    workspace.PutDeviceFile("/sdcard/VordaARApp/Settings.lua", "settings");
  }
};

TEST_F(AppDataTest, CopyPushesTheFolderIntoTheAppFolderWithoutAsking) {
  // The explicit length is needed because the text starts with a NUL, where a plain C string would
  // end. These bytes also show that the copy is binary.
  workspace.PutWorkFile("app_data/model.bin", std::string("\x00\x01\xff", 3));
  workspace.PutWorkFile("app_data/maps/site.map", "map");

  Press(FindButton(MainPanel(), "Copy App Data to Device"));

  // Compares the complete list of calls, so any extra adb call before or after the push fails the
  // test.
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, {"push", "app_data", "/sdcard/VordaARApp"}}));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            (std::vector<std::string>{"Settings.lua", "app_data/", "app_data/maps/",
                                      "app_data/maps/site.map", "app_data/model.bin"}));
  EXPECT_EQ(ReadWholeFile(workspace.DevicePath("/sdcard/VordaARApp/app_data/model.bin")),
            std::string("\x00\x01\xff", 3));
}

// The local folder is not looked at first: adb itself reports a missing one, in its words.
TEST_F(AppDataTest, CopyWithoutLocalFolderRunsThePushAndTellsAdbsComplaint) {
  wxTEST_DIALOG(Press(FindButton(MainPanel(), "Copy App Data to Device")),
                ExpectError("Copying app_data to /sdcard/VordaARApp failed (exit status 1).\n\n"
                            "adb said:\nadb: error: cannot stat 'app_data': No such file or "
                            "directory"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage, {"push", "app_data", "/sdcard/VordaARApp"}}));
}

TEST_F(AppDataTest, DeleteRemovesOnlyTheDeviceFolderWithoutAsking) {
  workspace.PutDeviceFile("/sdcard/VordaARApp/app_data/maps/site.map", "map");
  // Same relative path as on the device but other contents, so the last check can tell that the
  // local copy was left alone.
  workspace.PutWorkFile("app_data/maps/site.map", "local copy");

  Press(FindButton(MainPanel(), "Delete App Data from Device"));

  // The path is quoted inside the single rm argument because the device's shell parses that text
  // again.
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{kEchoStorage,
                                  {"shell", "rm -r '/sdcard/VordaARApp/app_data'"}}));
  EXPECT_EQ(ListTree(workspace.DevicePath("/sdcard/VordaARApp")),
            std::vector<std::string>{"Settings.lua"});
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("app_data/maps/site.map")), "local copy");
}

}  // namespace
}  // namespace VordaTest
