// The mouse wheel on a screen shorter than the window (1366 x 768): turned over a chooser it
// scrolls the window, and the device and the record stay as the operator chose them. Real
// wheel events go through the display (XTest), as a mouse sends them.

#include <string>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "support/display_input.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

class WheelTest : public WindowTest {
protected:
  void SetUp() override {
    m_scrolled = dynamic_cast<wxScrollHelper*>(MainPanel());
    ASSERT_NE(m_scrolled, nullptr);
    ASSERT_GT(MainPanel()->GetVirtualSize().y, MainPanel()->GetClientSize().y)
        << "the window does not scroll on this screen";
    m_scrolled->Scroll(0, 0);
  }

  int ScrolledTo() const {
    int x = 0;
    int y = 0;
    m_scrolled->GetViewStart(&x, &y);
    return y;
  }

  // Puts the pointer over the control (scrolled into view first) and turns the wheel one
  // notch; true once the window has scrolled.
  bool TurnOver(wxWindow* control, Wheel wheel) {
    const int before = ScrolledTo();
    const wxRect area = control->GetScreenRect();
    const wxPoint centre(area.x + area.width / 2, area.y + area.height / 2);
    m_input.MouseMove(centre);
    // The pointer is there before the wheel turns.
    if (!YieldUntil([&] { return wxGetMousePosition() == centre; })) return false;
    TurnWheel(wheel);
    return YieldUntil([&] { return ScrolledTo() != before; });
  }

  wxScrollHelper* m_scrolled = nullptr;
  wxUIActionSimulator m_input;
};

TEST_F(WheelTest, OverTheRecordChooserItScrollsAndKeepsTheRecord) {
  for (const char* file : {"data/log1.log", "data/log2.log", "data/log3.log"})
    workspace.PutWorkFile(file, "x\n");
  Press(FindButton(MainPanel(), "Update List"));
  wxOwnerDrawnComboBox* chooser = RecordChooser();
  ASSERT_NE(chooser, nullptr);
  Choose(chooser, "log2.log");
  // Scrolled so far that the chooser is in the middle of the window, with room to scroll both
  // ways.
  int unit = 0;
  m_scrolled->GetScrollPixelsPerUnit(nullptr, &unit);
  ASSERT_GT(unit, 0);
  const int middle = chooser->GetPosition().y - MainPanel()->GetClientSize().y / 2;
  m_scrolled->Scroll(0, middle / unit);
  ASSERT_TRUE(YieldUntil([&] { return ScrolledTo() > 0; }));

  EXPECT_TRUE(TurnOver(chooser, Wheel::Down)) << "the window did not scroll";
  EXPECT_EQ(WindowConfigurator().CurrentRecordFile(), "log2.log");
  EXPECT_EQ(chooser->GetValue(), "log2.log");
  EXPECT_TRUE(TurnOver(chooser, Wheel::Up)) << "the window did not scroll back";
  EXPECT_EQ(WindowConfigurator().CurrentRecordFile(), "log2.log");
  EXPECT_EQ(chooser->GetValue(), "log2.log");
}

TEST_F(WheelTest, OverTheDeviceLineItScrollsAndKeepsTheDevice) {
  workspace.SetDevices({{"first", "device", ""}, {"second", "unauthorized", ""}, {"third", "device", ""}});
  ASSERT_TRUE(PumpEventsUntil([] { return DeviceItems().size() == 4; }));
  PickDevice("third, ready");
  ASSERT_EQ(WindowDeviceLine().ChosenDevice(), "third");

  // At the top the window cannot scroll up: the wheel does nothing at all.
  const wxRect area = DeviceChooser()->GetScreenRect();
  EXPECT_FALSE(TurnOver(DeviceChooser(), Wheel::Up));
  EXPECT_EQ(WindowDeviceLine().ChosenDevice(), "third");
  EXPECT_EQ(DeviceChooser()->GetStringSelection(), "third, ready");

  EXPECT_TRUE(TurnOver(DeviceChooser(), Wheel::Down)) << "the window did not scroll";
  EXPECT_EQ(WindowDeviceLine().ChosenDevice(), "third");
  EXPECT_EQ(DeviceChooser()->GetStringSelection(), "third, ready");
  EXPECT_LT(DeviceChooser()->GetScreenRect().y, area.y) << "the line moved up with the window";
}

}  // namespace
}  // namespace VordaTest
