// What assistive technology is told about the status bar (GTK's accessibility objects, ATK):
// a status bar whose text is the line the last job wrote.

#include <string>

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using StatusAccessibilityTest = WindowTest;

TEST_F(StatusAccessibilityTest, TheStatusBarSaysTheLastJobsOutcome) {
  wxStatusBar* bar = MainFrame()->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(bar->GetHandle());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_STATUSBAR)
      << atk_role_get_name(atk_object_get_role(accessible));

  // A success, then a failure: each line is what the bar says, and what it is heard to say.
  workspace.Answer(AdbCall{"get-state"}, "device\n");
  workspace.Answer(AdbCall{"uninstall", "com.VordaARApp"}, "Success\n");
  Press(FindButton(MainPanel(), "Uninstall"));
  ASSERT_EQ(StatusLine(), "com.VordaARApp uninstalled from the device");
  const char* name = atk_object_get_name(accessible);
  EXPECT_EQ(std::string(name != nullptr ? name : ""), StatusLine());

  workspace.PutWorkFile("VordaARApp.apk", "PK\x03\x04 package");
  workspace.Answer(AdbCall{"install", "-r", "-g", "VordaARApp.apk"},
                   "Failure [INSTALL_FAILED_INVALID_APK]\n");
  wxTEST_DIALOG(Press(FindButton(MainPanel(), "32-bit version")),
                ExpectError("Installing VordaARApp.apk failed: the device's package manager "
                            "refused.\n\nadb said:\nFailure [INSTALL_FAILED_INVALID_APK]"));
  ASSERT_EQ(StatusLine(), "Installing VordaARApp.apk failed: the device's package manager refused.");
  name = atk_object_get_name(accessible);
  EXPECT_EQ(std::string(name != nullptr ? name : ""), StatusLine());
}

}  // namespace
}  // namespace VordaTest
