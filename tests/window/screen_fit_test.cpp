// The window on the screen it opens on: never taller than the screen's work area, and every
// control reachable by scrolling when the sections need more height than there is. The test
// program runs this once more on a 1366 x 768 screen (tests/CMakeLists.txt).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/scrolwin.h>

#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using ScreenFitTest = WindowTest;

// Whether the control lies wholly inside the panel's visible part.
bool Visible(const wxWindow* control, const wxWindow* panel) {
  const wxRect rect = control->GetRect();
  return rect.y >= 0 && rect.GetBottom() < panel->GetClientSize().y;
}

TEST_F(ScreenFitTest, TheWindowFitsTheScreenAndEveryButtonCanBeScrolledTo) {
  wxFrame* frame = MainFrame();
  const int display = wxDisplay::GetFromWindow(frame);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  EXPECT_LE(frame->GetSize().y, area.height);
  EXPECT_LE(frame->GetSize().x, area.width);

  auto* panel = dynamic_cast<wxScrolled<wxPanel>*>(MainPanel());
  ASSERT_NE(panel, nullptr) << "the sections scroll inside the window";
  int x = 0;
  int y = 0;
  panel->GetVirtualSize(&x, &y);
  EXPECT_GE(y, panel->GetSizer()->GetMinSize().y) << "the whole of the sections can be scrolled to";

  // The first control at the top, the last one at the bottom.
  panel->Scroll(0, 0);
  wxTheApp->ProcessPendingEvents();
  EXPECT_TRUE(Visible(FindButton(panel, "32-bit version"), panel));
  panel->Scroll(0, y);
  wxTheApp->ProcessPendingEvents();
  EXPECT_TRUE(Visible(FindButton(panel, "Delete directory with BMPs"), panel))
      << "window " << frame->GetSize().x << "x" << frame->GetSize().y;
  panel->Scroll(0, 0);
}

}  // namespace
}  // namespace VordaTest
