// The window on the screen it opens on: never taller than the screen's work area, and every
// control reachable by scrolling when the sections need more height than there is. The test
// program runs this once more on a 1366 x 768 screen (tests/CMakeLists.txt).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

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

// Every control, scrolled to, lies wholly inside the panel's visible part: below the top,
// above the bottom, and left of the vertical scroll bar (which must never cover a control's
// right edge).
TEST_F(ScreenFitTest, EveryControlCanBeScrolledIntoViewAndNoneLiesUnderTheScrollBar) {
  auto* panel = dynamic_cast<wxScrolled<wxPanel>*>(MainPanel());
  ASSERT_NE(panel, nullptr);
  int unitX = 0;
  int unitY = 0;
  panel->GetScrollPixelsPerUnit(&unitX, &unitY);
  ASSERT_GT(unitY, 0);
  int controls = 0;
  for (wxWindow* control : panel->GetChildren()) {
    if (!control->IsShown() || control->GetSize().y <= 0) continue;
    ++controls;
    const wxString name = control->GetLabel().empty() ? control->GetName() : control->GetLabel();
    SCOPED_TRACE(name.utf8_string());
    int startX = 0;
    int startY = 0;
    panel->GetViewStart(&startX, &startY);
    const int top = control->GetPosition().y + startY * unitY;
    panel->Scroll(0, top / unitY);
    wxTheApp->ProcessPendingEvents();
    const wxRect rect = control->GetRect();
    const wxSize visible = panel->GetClientSize();
    EXPECT_GE(rect.x, 0);
    EXPECT_LE(rect.GetRight(), visible.x - 1) << "the panel shows " << visible.x << " pixels across";
    EXPECT_GE(rect.y, 0);
    if (rect.height <= visible.y) {
      EXPECT_LE(rect.GetBottom(), visible.y - 1);
    }
  }
  EXPECT_GT(controls, 30);
  panel->Scroll(0, 0);
}

// The preview stands beside the sections where the screen is wide enough for both, and below
// them, in the same scrolled panel, where it is not.
TEST_F(ScreenFitTest, ThePreviewStandsBesideTheSectionsOnAWideScreenAndBelowThemOtherwise) {
  wxFrame* frame = MainFrame();
  const int display = wxDisplay::GetFromWindow(frame);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const std::vector<SizerEntry> items = SizerItems(MainPanel()->GetSizer());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].sizer, SectionsSizer());
  EXPECT_EQ(items[1].label, "Recording");
  const wxRect sections(items[0].sizer->GetPosition(), items[0].sizer->GetSize());
  const wxRect preview(items[1].sizer->GetPosition(), items[1].sizer->GetSize());
  if (area.width >= 1280) {
    EXPECT_GT(preview.x, sections.GetRight()) << "beside";
    EXPECT_LE(preview.y, sections.y + 10);
  } else {
    EXPECT_GT(preview.y, sections.GetBottom()) << "below";
    EXPECT_LT(preview.x, sections.x + 20) << "at the left, as the sections";
  }
  EXPECT_GE(preview.width, 320);
}

}  // namespace
}  // namespace VordaTest
