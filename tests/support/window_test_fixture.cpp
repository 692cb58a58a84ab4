#include "support/window_test_support.h"

#include "sections/configurator.h"
#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"

// The fixture's workspace is made by the fake tools, which exist for the Linux window tests
// only; the rest of the window helpers serve the Windows start-up test too.

namespace VordaTest {

namespace {

// Many tests share one window: each starts from the window as start-up left it, whatever
// size, option text or order of the recordings the one before left behind.
void StartFromTheStartupWindow() {
  wxWindow* frame = MainFrame();
  frame->SetSize(StartupSize());
  frame->Layout();
  WindowConfigurator().ApplyVideoDefaults();
  if (Vorda::RecordingsList* list = WindowConfigurator().Sections().recordings.List())
    list->SetOrder(Vorda::RecordingColumn::Description, true);
  FollowJobs();
  WindowDeviceLine().Watch();
}

}  // namespace

WindowTest::WindowTest() { StartFromTheStartupWindow(); }

WindowTest::WindowTest(const std::string& workFolderName) : workspace(workFolderName) {
  StartFromTheStartupWindow();
}

WindowTest::~WindowTest() { WindowDeviceLine().StopWatching(); }

}  // namespace VordaTest
