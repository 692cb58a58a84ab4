// Installing and uninstalling the field application from the "Application" box.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/adb_failure.h"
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
// without exactly one ready device nothing is uninstalled, and the box says why.
TEST_F(ApplicationSectionTest, UninstallWithoutAReadyDeviceDoesNotWaitForOne) {
  const std::string failed = "Uninstalling com.VordaARApp failed";
  using Vorda::AdbCause;
  using Vorda::DescribeAdbCause;
  struct Case {
    const char* state;  // what adb get-state prints
    std::string box;    // empty: it uninstalls and says nothing
  };
  const Case cases[] = {
      // No device: adb prints its error on standard error only.
      {"", failed + ".\n\n" + DescribeAdbCause(AdbCause::NoDevice)},
      {"offline\n", failed + ".\n\n" + DescribeAdbCause(AdbCause::Offline) + "\n\nadb said:\noffline"},
      {"unauthorized\n",
       failed + ".\n\n" + DescribeAdbCause(AdbCause::Unauthorized) + "\n\nadb said:\nunauthorized"},
      // adb 34's states on the way to "device".
      {"authorizing\n",
       failed + ".\n\n" + DescribeAdbCause(AdbCause::Unauthorized) + "\n\nadb said:\nauthorizing"},
      {"connecting\n",
       failed + ".\n\n" + DescribeAdbCause(AdbCause::Connecting) + "\n\nadb said:\nconnecting"},
      {"bootloader\n", failed + ": the device is not ready (it is in state \"bootloader\")."},
      {"device\n", ""},
      {"device", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    FakeWorkspace own;
    own.Answer(kState, c.state);
    if (c.box.empty())
      Press(UninstallButton());
    else
      wxTEST_DIALOG(Press(UninstallButton()), ExpectError(c.box));
    const std::vector<AdbCall> expected =
        c.box.empty() ? std::vector<AdbCall>{kState, kUninstall} : std::vector<AdbCall>{kState};
    EXPECT_EQ(own.AdbCalls(), expected);
  }
}

// get-state itself fails for a device that is not ready, and adb's words on standard error
// tell why, in adb 29's and adb 34's words alike; nothing is uninstalled.
TEST_F(ApplicationSectionTest, UninstallTellsWhyGetStateFailed) {
  const std::string failed = "Uninstalling com.VordaARApp failed";
  using Vorda::AdbCause;
  const struct {
    std::string said;
    AdbCause cause;
  } cases[] = {
      {"error: device offline\n", AdbCause::Offline},
      {"adb: device still connecting\n", AdbCause::Connecting},
      {"adb: device still authorizing\n", AdbCause::Unauthorized},
      {"adb: insufficient permissions for device: missing udev rules? user is in the plugdev "
       "group\nSee [http://developer.android.com/tools/device.html] for more information\n",
       AdbCause::NoPermission},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    FakeWorkspace own;
    own.Fail(kState, c.said, 1);
    wxTEST_DIALOG(Press(UninstallButton()),
                  ExpectError(failed + ".\n\n" + Vorda::DescribeAdbCause(c.cause) +
                              "\n\nadb said:\n" + c.said.substr(0, c.said.size() - 1)));
    EXPECT_EQ(own.AdbCalls(), std::vector<AdbCall>{kState});
  }
}

// The device's package manager refuses with "Failure [...]" on standard output, and older adb
// ends with status 0 all the same: that is a failure, told with adb's words; the status bar
// keeps its first line, and a success says what was done.
TEST_F(ApplicationSectionTest, APackageManagerRefusalIsAFailureEvenWithExitStatusZero) {
  workspace.PutWorkFile("VordaARApp.apk", "package");
  struct Case {
    const char* name;
    bool install;
    std::string output;  // what adb prints on standard output, ending with status 0
    std::string box;     // empty: no box
    std::string status;
  };
  const std::string installFailed =
      "Installing VordaARApp.apk failed: the device's package manager refused.";
  const std::string uninstallFailed =
      "Uninstalling com.VordaARApp failed: the device's package manager refused.";
  const Case cases[] = {
      {"install refused", true,
       "Performing Push Install\nVordaARApp.apk: 1 file pushed, 0 skipped.\n"
       "\tpkg: /data/local/tmp/VordaARApp.apk\nFailure [INSTALL_FAILED_INVALID_APK]\n",
       installFailed + "\n\nadb said:\nFailure [INSTALL_FAILED_INVALID_APK]", installFailed},
      {"install refused, CR LF", true, "Failure [INSTALL_FAILED_OLDER_SDK]\r\n",
       installFailed + "\n\nadb said:\nFailure [INSTALL_FAILED_OLDER_SDK]", installFailed},
      {"install done", true, "Performing Push Install\nSuccess\n", "",
       "VordaARApp.apk installed on the device"},
      {"uninstall refused", false, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n",
       uninstallFailed + "\n\nadb said:\nFailure [DELETE_FAILED_INTERNAL_ERROR]",
       uninstallFailed},
      {"uninstall done", false, "Success\n", "", "com.VordaARApp uninstalled from the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workspace.Answer(kState, "device\n");
    workspace.Answer(c.install ? kInstall : kUninstall, c.output);
    wxButton* button = c.install ? InstallButton() : UninstallButton();
    if (c.box.empty())
      Press(button);
    else
      wxTEST_DIALOG(Press(button), ExpectError(c.box));
    EXPECT_EQ(StatusLine(), c.status);
  }
}

// A streamed install (a device with the cmd feature) that the package manager refuses: adb
// prints the refusal after its own words on standard error and ends with status 1. The
// operator is told of the refusal, not of an exit status (a refusal for want of room is told
// as the full device it is, see the background jobs' tests).
TEST_F(ApplicationSectionTest, AStreamedInstallRefusalIsToldAsTheRefusal) {
  workspace.PutWorkFile("VordaARApp.apk", "package");
  const std::string failed =
      "Installing VordaARApp.apk failed: the device's package manager refused.";
  for (const std::string reason :
       {"INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.vorda.ar signatures do not "
        "match newer version; ignoring!",
        "INSTALL_FAILED_OLDER_SDK"}) {
    SCOPED_TRACE(reason);
    const std::string said = "adb: failed to install VordaARApp.apk: Failure [" + reason + "]";
    workspace.Answer(kState, "device\n");
    workspace.Fail(kInstall, said + "\n", 1);
    wxTEST_DIALOG(Press(InstallButton()), ExpectError(failed + "\n\nadb said:\n" + said));
    EXPECT_EQ(StatusLine(), failed);
  }
}

// A missing adb is named, not blamed on the device, and nothing hangs.
TEST_F(ApplicationSectionTest, MissingAdbIsNamed) {
  workspace.PutWorkFile("VordaARApp.apk", "package");
  workspace.RemoveAdb();
  const std::string box = "Cannot run ../Tools/platform-tools/adb: no such file (put it at " +
                          (workspace.ToolsFolder() / "adb").string() + ")";
  wxTEST_DIALOG(Press(InstallButton()), ExpectError(box));
  wxTEST_DIALOG(Press(UninstallButton()), ExpectError(box));
  EXPECT_FALSE(std::filesystem::exists(workspace.AdbLogPath()));
}

}  // namespace
}  // namespace VordaTest
