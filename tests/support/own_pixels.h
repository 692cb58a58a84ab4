#pragma once

class wxWindow;

// Window tests run side by side on one display with no window manager, so every test program's
// main window opens at the same place, and one opened later lies over this one: the display
// then holds no pixels of ours there, and reading them back gives black. Kept in storage of its
// own (the display's Composite extension), the window's pixels read back are the ones it
// painted, whatever lies over it; it is still painted only when the program paints it.
// Kept apart from the tests: X11's headers define words (None, Status, Bool) that other headers
// use as names.

namespace VordaTest {

// Gives the top-level window its own pixel storage, once; false when the display cannot.
bool KeepOwnPixels(wxWindow* topLevel);

}  // namespace VordaTest
