// Runs the window tests inside the real application: wx is started by hand instead of by
// wxIMPLEMENT_APP, the program's own start-up builds the one main window, and every selected
// test then works on that window from its own fresh workspace.

#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "app/configurator_app.h"
#include "support/display_wait.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {

namespace {
std::unique_ptr<FakeWorkspace> startupWorkspace;
wxWindow* startupFocus = nullptr;
wxSize startupSize;
}  // namespace

const FakeWorkspace& StartupWorkspace() { return *startupWorkspace; }
wxWindow* StartupFocus() { return startupFocus; }
wxSize StartupSize() { return startupSize; }

}  // namespace VordaTest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  // ctest asks for the list of tests before running any; that needs no window.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  int status = 1;
  try {
    // Asserts during start-up count too: they fail the run.
    wxSetAssertHandler(VordaTest::FailTestOnAssert);

    // Start-up happens in a workspace of its own, with the fake adb in place, so a test can
    // tell that start-up ran nothing and created nothing.
    VordaTest::startupWorkspace = std::make_unique<VordaTest::FakeWorkspace>();

    // GTK's accessibility bridge looks for a session bus that Xvfb runs lack, and what it
    // allocates while doing so is never freed: the leak checker would fail every run.
    setenv("NO_AT_BRIDGE", "1", 0);

    // The program has no options: it must start the same with arguments it does not know.
    std::vector<char*> programArguments(argv, argv + argc);
    for (const char* argument : VordaTest::kIgnoredArguments)
      programArguments.push_back(const_cast<char*>(argument));
    int programArgumentCount = static_cast<int>(programArguments.size());
    programArguments.push_back(nullptr);

    if (!VordaTest::WaitForDisplay()) {
      std::fprintf(stderr, "window_tests: no display to connect to\n");
      return 1;
    }
    // GTK's start-up now and then fails under load although the display answers; wx then
    // has deleted the application object, so a retry starts with a new one.
    // What wx logs while starting goes to standard error: a log window would wait for a
    // person before any test could answer it.
    wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::DontCreateOnDemand();
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      if (attempt > 0) wxMilliSleep(200);
      wxApp::SetInstance(new Vorda::VordaARAppConfiguratorApp);
      int count = programArgumentCount;
      started = wxEntryStart(count, programArguments.data());
    }
    if (!started) {
      std::fprintf(stderr, "window_tests: wx could not start (is there a display?)\n");
      return 1;
    }
    if (wxTheApp->CallOnInit()) {
      // What start-up left for the event loop (the device watcher's start) runs now, in the
      // start-up workspace, as it would right after start-up: run later, inside a test, it
      // would meet that test's tools.
      wxTheApp->ProcessPendingEvents();
      // The display maps the window and hands it the focus; where that lands is what the
      // operator's first key press starts from.
      VordaTest::GiveMainWindowTheKeyboard();
      VordaTest::startupFocus = wxWindow::FindFocus();
      VordaTest::startupSize = wxTheApp->GetTopWindow()->GetSize();
      VordaTest::UnexpectedDialogs unexpectedDialogs;
      unexpectedDialogs.Register();
      status = RUN_ALL_TESTS();
      wxTheApp->OnExit();
    } else {
      std::fprintf(stderr, "window_tests: the program's start-up failed\n");
    }
    wxEntryCleanup();
    VordaTest::startupWorkspace.reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_tests: %s\n", error.what());
    return 1;
  }
  return status;
}
