// A click on a control at the lower edge of the scrolled sections, on a screen shorter than the
// window (1366 x 768), through the display as a mouse sends it: the control stays under the
// pointer and the sections stay painted whole, the question the click brings up included.
// The keyboard still brings a control that is partly out of sight into view.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "support/operator_answer.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

const char kQuestion[] =
    "./imgs/imgs holds 1 file that is not a frame of img_%05d.bmp: notes.txt.\n\nDelete the "
    "folder with everything in it?";
const char kNotDeleted[] = "./imgs/imgs was not deleted: it holds 1 file that is not a frame";

// Answers with Escape, and notes where the sections were scrolled when the question came up.
class EscapeNotingTheScroll : public OperatorAnswer {
public:
  explicit EscapeNotingTheScroll(const wxScrollHelper* scrolled)
      : OperatorAnswer(Answer::Escape), m_scrolled(scrolled) {}
  int ScrolledWhenAsked() const { return m_scrolledWhenAsked; }

protected:
  int Enter(wxDialog* dialog) override {
    m_scrolledWhenAsked = m_scrolled->GetViewStart().y;
    return OperatorAnswer::Enter(dialog);
  }

private:
  const wxScrollHelper* m_scrolled;
  int m_scrolledWhenAsked = -1;
};

// Counts the paints of the sections and notes where they were scrolled at the last one.
class PaintsSeen {
public:
  PaintsSeen(wxWindow* panel, const wxScrollHelper* scrolled) : m_panel(panel), m_scrolled(scrolled) {
    m_panel->Bind(wxEVT_PAINT, &PaintsSeen::OnPaint, this);
  }
  ~PaintsSeen() { m_panel->Unbind(wxEVT_PAINT, &PaintsSeen::OnPaint, this); }
  PaintsSeen(const PaintsSeen&) = delete;
  PaintsSeen& operator=(const PaintsSeen&) = delete;

  void Restart() { m_paints = 0; }
  bool SinceTheLastScroll() const {
    return m_paints > 0 && m_scrolledAtLastPaint == m_scrolled->GetViewStart().y;
  }

private:
  void OnPaint(wxPaintEvent& event) {
    ++m_paints;
    m_scrolledAtLastPaint = m_scrolled->GetViewStart().y;
    event.Skip();
  }

  wxWindow* m_panel;
  const wxScrollHelper* m_scrolled;
  int m_paints = 0;
  int m_scrolledAtLastPaint = -1;
};

class ClickedControlTest : public WindowTest {
protected:
  void SetUp() override {
    m_scrolled = dynamic_cast<wxScrollHelper*>(MainPanel());
    ASSERT_NE(m_scrolled, nullptr);
    ASSERT_GT(MainPanel()->GetVirtualSize().y, MainPanel()->GetClientSize().y)
        << "the window does not scroll on this screen";
    m_scrolled->GetScrollPixelsPerUnit(nullptr, &m_unit);
    ASSERT_GT(m_unit, 0);
    GiveMainWindowTheKeyboard();
  }

  int ScrolledTo() const { return m_scrolled->GetViewStart().y; }

  // Scrolls the sections so that about the upper half of the control shows at their lower
  // edge, the rest below it.
  void PutAtTheLowerEdge(wxWindow* control) {
    const int top = control->GetPosition().y + ScrolledTo() * m_unit;
    const int height = control->GetSize().y;
    const int visible = MainPanel()->GetClientSize().y;
    const int units = (top + height / 2 - visible + m_unit - 1) / m_unit;
    m_scrolled->Scroll(0, units);
    ASSERT_TRUE(YieldUntil([&] { return ScrolledTo() == units; }));
    const wxRect rect = control->GetRect();
    ASSERT_LT(rect.y, visible - 4) << "the control does not show";
    ASSERT_GE(rect.GetBottom(), visible) << "the control shows whole";
  }

  // Gives the focus to a control and waits until the display has done so.
  static void Focus(wxWindow* control) {
    control->SetFocus();
    ASSERT_TRUE(YieldUntil([control] { return wxWindow::FindFocus() == control; }));
  }

  bool MovePointerTo(const wxPoint& where) {
    m_input.MouseMove(where);
    return YieldUntil([&] { return wxGetMousePosition() == where; });
  }

  // The sections' pixels as the display shows them.
  static wxImage Shown() {
    wxPanel* panel = MainPanel();
    const wxSize size = panel->GetClientSize();
    wxBitmap grab(size.x, size.y, 24);
    {
      wxClientDC window(panel);
      wxMemoryDC memory(grab);
      memory.Blit(0, 0, size.x, size.y, &window, 0, 0);
    }
    return grab.ConvertToImage();
  }

  // The sections' pixels once they have been painted anew as a whole.
  wxImage Repainted() const {
    PaintsSeen paints(MainPanel(), m_scrolled);
    MainPanel()->Refresh();
    EXPECT_TRUE(YieldUntil([&] { return paints.SinceTheLastScroll(); }))
        << "the sections were not painted";
    return Shown();
  }

  // The rows of the image where it differs from the other one, as "from-to" ranges.
  static std::string RowsThatDiffer(const wxImage& shown, const wxImage& repainted) {
    if (shown.GetSize() != repainted.GetSize()) return "the sizes differ";
    std::string rows;
    int from = -1;
    for (int y = 0; y <= shown.GetHeight(); ++y) {
      bool differs = false;
      for (int x = 0; y < shown.GetHeight() && x < shown.GetWidth() && !differs; ++x)
        differs = std::abs(shown.GetRed(x, y) - repainted.GetRed(x, y)) +
                      std::abs(shown.GetGreen(x, y) - repainted.GetGreen(x, y)) +
                      std::abs(shown.GetBlue(x, y) - repainted.GetBlue(x, y)) > 24;
      if (differs && from < 0) from = y;
      if (!differs && from >= 0) {
        rows += (rows.empty() ? "" : ", ") + std::to_string(from) + "-" + std::to_string(y - 1);
        from = -1;
      }
    }
    return rows;
  }

  wxScrollHelper* m_scrolled = nullptr;
  int m_unit = 0;
  wxUIActionSimulator m_input;
};

TEST_F(ClickedControlTest, AButtonClickedAtTheLowerEdgeStaysUnderThePointerAndAllIsPainted) {
  workspace.PutWorkFile("imgs/imgs/img_00001.bmp", "BM");
  workspace.PutWorkFile("imgs/imgs/notes.txt", "the operator's\n");
  wxButton* button = FindButton(MainPanel(), "Delete directory with BMPs");
  // The focus is elsewhere, so that the click hands it to the button.
  Focus(FindButton(MainPanel(), "Convert BMP to MPEG"));
  PutAtTheLowerEdge(button);
  const int scrolled = ScrolledTo();

  const wxRect area = button->GetScreenRect();
  const wxPoint onIt(area.x + area.width / 2, area.y + 5);
  ASSERT_TRUE(MovePointerTo(onIt));
  PaintsSeen paints(MainPanel(), m_scrolled);
  {
    DialogsShownForReal shown;
    EscapeNotingTheScroll answer(m_scrolled);
    m_input.MouseClick();
    // The question's own loop runs inside the wait, so it has been answered once it was asked.
    ASSERT_TRUE(YieldUntil([&] { return !answer.Asked().empty(); }))
        << "the click brought up no question";
    EXPECT_EQ(answer.Asked(), std::vector<std::string>{kQuestion});
    EXPECT_TRUE(YieldUntil([] { return StatusLine() == kNotDeleted; })) << StatusLine();
    EXPECT_EQ(answer.ScrolledWhenAsked(), scrolled) << "the sections scrolled under the pointer";
  }
  EXPECT_EQ(wxWindow::FindFocus(), button);
  // Where the box stood the sections are painted once more; should that have been done before
  // this wait began, the wait just runs out.
  paints.Restart();
  YieldUntil([&] { return paints.SinceTheLastScroll(); });

  const wxImage shown = Shown();
  EXPECT_EQ(RowsThatDiffer(shown, Repainted()), "")
      << "these rows of the sections were not painted as they are";
}

TEST_F(ClickedControlTest, TabToAButtonAtTheLowerEdgeBringsItIntoView) {
  wxButton* button = FindButton(MainPanel(), "Delete directory with BMPs");
  Focus(FindButton(MainPanel(), "Convert BMP to MPEG"));
  PutAtTheLowerEdge(button);
  // The pointer rests on the sections' first line, away from the button.
  const wxRect panel = MainPanel()->GetScreenRect();
  ASSERT_TRUE(MovePointerTo(wxPoint(panel.x + panel.width / 2, panel.y + 2)));

  m_input.Char(WXK_TAB);
  ASSERT_TRUE(YieldUntil([button] { return wxWindow::FindFocus() == button; }));
  ASSERT_TRUE(YieldUntil([&] {
    return button->GetRect().GetBottom() < MainPanel()->GetClientSize().y;
  })) << "the button stayed partly out of sight";
  EXPECT_GE(button->GetRect().y, 0);
  EXPECT_EQ(RowsThatDiffer(Shown(), Repainted()), "");
}

}  // namespace
}  // namespace VordaTest
