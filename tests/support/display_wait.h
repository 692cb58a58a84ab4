#pragma once

namespace VordaTest {

// Under load Xvfb now and then refuses a connection for a moment while many test programs
// start at once, and wx gives up at the first refusal: this waits a few seconds for the display.
// False when it still cannot be reached.
bool WaitForDisplay();

}  // namespace VordaTest
