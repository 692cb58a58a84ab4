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
  Press(InstallButton());
  Press(UninstallButton());
  Press(InstallButton());
  EXPECT_EQ(workspace.AdbCalls(), (std::vector<AdbCall>{kInstall, kUninstall, kInstall}));
}

TEST_F(ApplicationSectionTest, UninstallNamesThePackageWithoutAskingOrChecking) {
  Press(UninstallButton());
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{kUninstall});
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
