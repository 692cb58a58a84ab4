// The window on the screen it opens on: never taller than the screen's work area, and every
// control reachable by scrolling when the sections need more height than there is. The test
// program runs this once more on a 1366 x 768 screen (tests/CMakeLists.txt).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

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

// The preview stands beside the sections where the screen is wide enough for both, still
// while they scroll; where it is not, below them, in their scrolled panel.
TEST_F(ScreenFitTest, ThePreviewStandsBesideTheSectionsOnAWideScreenAndBelowThemOtherwise) {
  wxFrame* frame = MainFrame();
  const int display = wxDisplay::GetFromWindow(frame);
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  auto* panel = dynamic_cast<wxScrolled<wxPanel>*>(MainPanel());
  ASSERT_NE(panel, nullptr);
  wxSizer* sectionsSizer = SectionsSizer();
  ASSERT_NE(sectionsSizer, nullptr);
  wxStaticBox* box = nullptr;
  for (wxStaticBox* candidate : FindAll<wxStaticBox>(frame))
    if (candidate->GetLabel() == "Recording") box = candidate;
  ASSERT_NE(box, nullptr);
  // The sizer's position is the unscrolled one; the first button's moves with the scrolling.
  wxButton* first = FindButton(panel, "32-bit version");
  ASSERT_NE(first, nullptr);
  const auto sectionsOnScreen = [&] {
    return wxRect(panel->ClientToScreen(panel->CalcScrolledPosition(sectionsSizer->GetPosition())),
                  sectionsSizer->GetSize());
  };

  panel->Scroll(0, 0);
  wxTheApp->ProcessPendingEvents();
  const wxRect sections = sectionsOnScreen();
  const wxRect preview = box->GetScreenRect();
  EXPECT_GE(preview.width, 320);
  if (area.width < 1280) {
    EXPECT_TRUE(panel->IsDescendant(box)) << "in the scrolled panel";
    EXPECT_GT(preview.y, sections.GetBottom()) << "below";
    EXPECT_LT(preview.x, sections.x + 20) << "at the left, as the sections";
    return;
  }
  EXPECT_FALSE(panel->IsDescendant(box)) << "not in the scrolled panel";
  EXPECT_GT(preview.x, sections.GetRight()) << "beside";
  EXPECT_GE(preview.x, panel->GetScreenRect().GetRight()) << "right of the scroll bar";
  EXPECT_LE(preview.y, sections.y + 10);
  EXPECT_LE(preview.GetBottom(), frame->GetScreenRect().GetBottom());

  // Scrolled to the last section, the sections move up and the picture stays.
  int width = 0;
  int height = 0;
  panel->GetVirtualSize(&width, &height);
  panel->Scroll(0, height);
  wxTheApp->ProcessPendingEvents();
  if (height > panel->GetClientSize().y) {
    EXPECT_LT(first->GetScreenRect().y, sections.y);
  }
  EXPECT_EQ(box->GetScreenRect(), preview);
  panel->Scroll(0, 0);
}

}  // namespace
}  // namespace VordaTest
