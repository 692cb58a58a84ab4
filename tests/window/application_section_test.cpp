// Installing and uninstalling the field application from the "Application" box.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using ApplicationSectionTest = WindowTest;

const AdbCall kInstall{"install", "-r", "-g", "VordaARApp.apk"};
const AdbCall kUninstall{"uninstall", "com.VordaARApp"};
const AdbCall kState{"get-state"};

wxButton* InstallButton() { return FindButton(MainPanel(), "32-bit version"); }
wxButton* UninstallButton() { return FindButton(MainPanel(), "Uninstall"); }

TEST_F(ApplicationSectionTest, InstallWithoutThePackageSaysSoAndRunsNothing) {
  wxTEST_DIALOG(Press(InstallButton()), ExpectError("Cannot find VordaARApp.apk"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(ApplicationSectionTest, AFolderNamedLikeThePackageCountsAsMissing) {
  std::filesystem::create_directory(workspace.WorkPath("VordaARApp.apk"));
  wxTEST_DIALOG(Press(InstallButton()), ExpectError("Cannot find VordaARApp.apk"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(ApplicationSectionTest, InstallReplacesTheAppAndGrantsItsPermissions) {
  workspace.PutWorkFile("VordaARApp.apk", "PK\x03\x04 package");
  Press(InstallButton());  // no message box: the unexpected-dialog guard would fail the test
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{kInstall});
}

TEST_F(ApplicationSectionTest, EveryPressRunsAdbAnew) {
  workspace.PutWorkFile("VordaARApp.apk", "package");
  workspace.Answer(kState, "device\n");
  Press(InstallButton());
  Press(UninstallButton());
  Press(InstallButton());
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kInstall, kState, kUninstall, kInstall}));
}

TEST_F(ApplicationSectionTest, UninstallNamesThePackageWithoutAsking) {
  workspace.Answer(kState, "device\n");
  Press(UninstallButton());
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kState, kUninstall}));
}

// adb's uninstall would wait for a device for as long as none is ready, freezing the window:
// without exactly one ready device nothing is uninstalled and nothing is shown.
TEST_F(ApplicationSectionTest, UninstallWithoutAReadyDeviceDoesNotWaitForOne) {
  struct Case {
    const char* state;  // what adb get-state prints
    bool uninstalls;
  };
  const Case cases[] = {
      {"", false},  // no device: adb prints its error on standard error only
      {"offline\n", false},      {"unauthorized\n", false}, {"bootloader\n", false},
      {"device\ndevice\n", false}, {"device\n", true},       {"device", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    FakeWorkspace own;
    own.Answer(kState, c.state);
    Press(UninstallButton());
    const std::vector<AdbCall> expected =
        c.uninstalls ? std::vector<AdbCall>{kState, kUninstall} : std::vector<AdbCall>{kState};
    EXPECT_EQ(own.AdbCalls(), expected);
  }
}

// adb missing behaves like adb failing: nothing is reported, nothing hangs.
TEST_F(ApplicationSectionTest, MissingAdbShowsNothing) {
  workspace.PutWorkFile("VordaARApp.apk", "package");
  workspace.RemoveAdb();
  Press(InstallButton());
  Press(UninstallButton());
  EXPECT_FALSE(std::filesystem::exists(workspace.AdbLogPath()));
}

}  // namespace
}  // namespace VordaTest
