// The window used by keyboard alone: real key presses go through the display to the window,
// as the operator's keyboard sends them, and the tests follow where the focus goes.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/odcombo.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"
#include "support/display_input.h"
#include "support/jpeg_blob.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

// What the operator sees of a control that holds the focus.
std::string Describe(const wxWindow* window) {
  if (window == nullptr) return "(nothing)";
  if (dynamic_cast<const wxOwnerDrawnComboBox*>(window) != nullptr) return "<record chooser>";
  if (dynamic_cast<const wxChoice*>(window) != nullptr) return "<device chooser>";
  if (dynamic_cast<const wxTextCtrl*>(window) != nullptr) return "<text field>";
  // wx's own list takes the keyboard in the window that draws its rows.
  for (const wxWindow* list = window; list != nullptr; list = list->GetParent())
    if (dynamic_cast<const wxListCtrl*>(list) != nullptr) return "<recordings list>";
  return window->GetLabel().utf8_string();
}

// The focusable controls of the window with no device attached and no record chosen, in the
// order Tab visits them: the device line first (it says that no device is attached), then the
// two app-data buttons although they are shown below the application section's own.
const std::vector<std::string> kKeyboardOrder = {
    "<device chooser>",
    "Copy App Data to Device",
    "Delete App Data from Device",
    "32-bit version",
    "Uninstall",
    "Create Default Settings.lua",
    "Edit Settings.lua",
    "Copy Settings.lua To Device",
    "Create Default Calibration.lua",
    "Edit Calibration.lua",
    "Copy Calibration.lua To Device",
    "Obtain Calibration.lua From Device",
    "Get All Records From Device",
    "<record chooser>",
    "Update List",
    "<text field>",
    "Default",
    "<text field>",
    "Default",
    "<text field>",
    "Default",
    "Convert BMP to MPEG",
    "Delete directory with BMPs",
    "<recordings list>",
};

class KeyboardTest : public WindowTest {
protected:
  KeyboardTest() {
    // No record: the record buttons and the video section's record buttons are disabled.
    Press(FindButton(MainPanel(), "Update List"));
    GiveMainWindowTheKeyboard();
  }

  // Presses a key and waits until the display's events for it have been handled and done()
  // holds; false when it never does.
  bool PressKey(int key, int modifiers, const std::function<bool()>& done) {
    keys.Char(key, modifiers);
    return YieldUntil(done);
  }

  // The control that holds the keyboard. Tab into the device chooser puts GTK's focus on the
  // chooser's own button, which wx does not count as the chooser's.
  static wxWindow* Focused() {
    if (wxWindow* focus = wxWindow::FindFocus()) return focus;
    return KeyboardIsWithin(DeviceChooser()) ? DeviceChooser() : nullptr;
  }

  // Moves the focus with Tab (or Shift+Tab) and tells where it went.
  std::string Tab(int modifiers = wxMOD_NONE) {
    const wxWindow* before = Focused();
    PressKey(WXK_TAB, modifiers, [before] {
      const wxWindow* now = Focused();
      return now != before && now != nullptr;
    });
    return Describe(Focused());
  }

  wxUIActionSimulator keys;
};

// The window opens before the device watcher has listed anything: the line says that no
// device is attached, and the keyboard starts there all the same.
TEST_F(KeyboardTest, TheWindowStartsOnTheDeviceLine) {
  EXPECT_EQ(Describe(StartupFocus()), kKeyboardOrder.front());
  EXPECT_EQ(StartupFocus(), DeviceChooser());
}

TEST_F(KeyboardTest, TabVisitsTheControlsInTheirOrderAndShiftTabGoesBack) {
  DeviceChooser()->SetFocus();
  ASSERT_TRUE(YieldUntil([] { return Describe(Focused()) == kKeyboardOrder.front(); }));

  std::vector<std::string> forward{kKeyboardOrder.front()};
  for (std::size_t i = 1; i <= kKeyboardOrder.size(); ++i) forward.push_back(Tab());
  std::vector<std::string> expected = kKeyboardOrder;
  expected.push_back(kKeyboardOrder.front());  // and round again
  EXPECT_EQ(forward, expected);

  std::vector<std::string> backward{Describe(Focused())};
  for (std::size_t i = 1; i <= kKeyboardOrder.size(); ++i) backward.push_back(Tab(wxMOD_SHIFT));
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(backward, reversed);
}

TEST_F(KeyboardTest, ArrowKeysChooseRecordsInTheirOrder) {
  for (const char* file : {"data/log10.log", "data/sub/log3.log", "data/log2.log", "data/log1.log"})
    workspace.PutWorkFile(file, "x\n");
  Press(FindButton(MainPanel(), "Update List"));
  wxOwnerDrawnComboBox* chooser = RecordChooser();
  ASSERT_NE(chooser, nullptr);
  // The operator reaches the chooser with Tab from the button before it.
  FindButton(MainPanel(), "Get All Records From Device")->SetFocus();
  ASSERT_EQ(Tab(), "<record chooser>");

  std::vector<std::string> chosen;
  for (int press = 0; press < 4; ++press) {
    const std::string before = WindowConfigurator().CurrentRecordFile();
    PressKey(WXK_DOWN, wxMOD_NONE,
             [&] { return WindowConfigurator().CurrentRecordFile() != before; });
    chosen.push_back(WindowConfigurator().CurrentRecordFile());
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"log1.log", "log2.log", "log10.log", "sub/log3.log"}));
  EXPECT_EQ(chooser->GetValue(), "sub/log3.log");
  EXPECT_TRUE(FindButton(MainPanel(), "Obtain Current Record Data")->IsEnabled());

  PressKey(WXK_UP, wxMOD_NONE,
           [] { return WindowConfigurator().CurrentRecordFile() != "sub/log3.log"; });
  EXPECT_EQ(WindowConfigurator().CurrentRecordFile(), "log10.log");
}

// The chooser offers records only: what is typed into it is no record's name and changes
// nothing that it shows.
TEST_F(KeyboardTest, TypingIntoTheRecordChooserLeavesTheChosenRecordShown) {
  for (const char* file : {"data/log1.log", "data/log2.log", "data/log3.log"})
    workspace.PutWorkFile(file, "x\n");
  Press(FindButton(MainPanel(), "Update List"));
  wxOwnerDrawnComboBox* chooser = RecordChooser();
  ASSERT_NE(chooser, nullptr);
  FindButton(MainPanel(), "Get All Records From Device")->SetFocus();
  ASSERT_EQ(Tab(), "<record chooser>");
  for (const char* record : {"log1.log", "log2.log", "log3.log"})
    ASSERT_TRUE(PressKey(WXK_DOWN, wxMOD_NONE, [record] {
      return WindowConfigurator().CurrentRecordFile() == record;
    }));

  keys.Text("xyz");
  keys.Char(WXK_DELETE);
  keys.Char(WXK_BACK);
  // The display hands the keys over in order: once Tab has moved on, the typing has been seen.
  EXPECT_EQ(Tab(), "Update List");
  EXPECT_EQ(chooser->GetValue().utf8_string(), "log3.log");
  EXPECT_EQ(chooser->GetSelection(), 2);
  EXPECT_EQ(WindowConfigurator().CurrentRecordFile(), "log3.log");
}

// The recording's slider comes after the last button once a record with frames is chosen, and
// takes the keys a slider takes: one frame, a second's 30 frames, the ends.
TEST_F(KeyboardTest, TheFrameSliderTakesArrowsPagesAndEnds) {
  std::string blob;
  std::string table = "ImageIndex;ImageOffset\n";
  const std::string jpeg = MakeSolidJpeg(16, 16, 90, 90, 90);
  for (int frame = 0; frame < 100; ++frame) {
    table += std::to_string(frame) + ";" + std::to_string(blob.size()) + "\n";
    blob += BlobFrame(jpeg);
  }
  workspace.PutWorkFile("data/v.blob", blob);
  workspace.PutWorkFile("data/v.supp", table);
  workspace.PutWorkFile("data/log7.log", "VideoBlobFile /sdcard/VordaARApp/v.blob\n"
                                         "SuppVideoDataFile /sdcard/VordaARApp/v.supp\n");
  Press(FindButton(MainPanel(), "Update List"));
  Choose(RecordChooser(), "log7.log");
  wxSlider* slider = WindowConfigurator().Sections().preview.Slider();
  wxStaticText* line = WindowConfigurator().Sections().preview.FrameLine();
  ASSERT_TRUE(PumpEventsUntil([slider] { return slider->IsEnabled(); }));

  FindButton(MainPanel(), "Delete directory with BMPs")->SetFocus();
  ASSERT_TRUE(YieldUntil([] { return Describe(Focused()) == "Delete directory with BMPs"; }));
  Tab();
  ASSERT_EQ(Focused(), slider);

  struct Step {
    int key;
    const char* shown;
  };
  const Step steps[] = {{WXK_RIGHT, "Frame 2 of 100, no time"},
                        {WXK_PAGEDOWN, "Frame 32 of 100, no time"},
                        {WXK_LEFT, "Frame 31 of 100, no time"},
                        {WXK_END, "Frame 100 of 100, no time"},
                        {WXK_PAGEUP, "Frame 70 of 100, no time"},
                        {WXK_HOME, "Frame 1 of 100, no time"}};
  for (const Step& step : steps) {
    PressKey(step.key, wxMOD_NONE, [&] { return line->GetLabel() == step.shown; });
    EXPECT_EQ(line->GetLabel().utf8_string(), step.shown);
  }
}

// The list of recordings follows Up and Down as the chooser does, choosing the record of the
// one row selected; Shift and Ctrl+A select more rows, which choose no record of their own.
TEST_F(KeyboardTest, TheRecordingsListChoosesByArrowsAndSelectsMoreWithShiftAndCtrlA) {
  for (const char* file : {"data/log10.log", "data/log3.log", "data/log2.log", "data/log1.log"})
    workspace.PutWorkFile(file, "x\n");
  Vorda::RecordingsSection& recordings = WindowConfigurator().Sections().recordings;
  const std::uint64_t shown = recordings.RowsShown();
  Press(FindButton(MainPanel(), "Update List"));
  ASSERT_TRUE(PumpEventsUntil([&] { return recordings.RowsShown() > shown; }));
  Vorda::RecordingsList* list = recordings.List();
  const auto selected = [list] {
    std::vector<std::string> names;
    for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
      names.push_back(list->GetItemText(item, 0).utf8_string());
    return names;
  };
  const auto chosen = [] { return WindowConfigurator().CurrentRecordFile(); };

  FindButton(MainPanel(), "Delete directory with BMPs")->SetFocus();
  ASSERT_TRUE(YieldUntil([] { return Describe(Focused()) == "Delete directory with BMPs"; }));
  ASSERT_EQ(Tab(), "<recordings list>");
  for (const char* record : {"log1.log", "log2.log", "log3.log"})
    EXPECT_TRUE(PressKey(WXK_DOWN, wxMOD_NONE, [&] { return chosen() == record; })) << record;
  EXPECT_TRUE(PressKey(WXK_UP, wxMOD_NONE, [&] { return chosen() == "log2.log"; }));
  EXPECT_EQ(RecordChooser()->GetValue(), "log2.log");

  EXPECT_TRUE(PressKey(WXK_DOWN, wxMOD_SHIFT, [&] { return selected().size() == 2; }));
  EXPECT_EQ(selected(), (std::vector<std::string>{"log2.log", "log3.log"}));
  EXPECT_EQ(chosen(), "log2.log");

  EXPECT_TRUE(PressKey('A', wxMOD_CONTROL, [&] { return selected().size() == 4; }));
  EXPECT_EQ(selected(), (std::vector<std::string>{"log1.log", "log2.log", "log3.log", "log10.log"}));
  EXPECT_EQ(chosen(), "log2.log");
  EXPECT_EQ(RecordChooser()->GetValue(), "log2.log");

  // One row again: its record is chosen.
  EXPECT_TRUE(PressKey(WXK_DOWN, wxMOD_NONE, [&] { return chosen() == "log10.log"; }));
  EXPECT_EQ(selected(), (std::vector<std::string>{"log10.log"}));
}

}  // namespace
}  // namespace VordaTest
