#include "support/window_test_support.h"

// The fixture's workspace is made by the fake tools, which exist for the Linux window tests
// only; the rest of the window helpers serve the Windows start-up test too.

namespace VordaTest {

WindowTest::WindowTest() {
  FollowJobs();
  WindowDeviceLine().Watch();
}

WindowTest::WindowTest(const std::string& workFolderName) : workspace(workFolderName) {
  FollowJobs();
  WindowDeviceLine().Watch();
}

WindowTest::~WindowTest() { WindowDeviceLine().StopWatching(); }

}  // namespace VordaTest
