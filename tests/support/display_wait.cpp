/*
 * Tries to open the default X display up to 50 times, pausing 100 ms after each failure.
 */
#include "support/display_wait.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace VordaTest {

bool WaitForDisplay() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
      return true;
    }
    usleep(100 * 1000);
  }
  return false;
}

}  // namespace VordaTest
