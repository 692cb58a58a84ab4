// The main window as a whole: start-up, size, the layout of the application box and the
// keyboard order of its buttons.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/app.h>
#include <wx/odcombo.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "sections/configurator.h"
#include "sections/configurator_sections.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

using MainWindowTest = WindowTest;

// Asked of wxWidgets instead of written as a number, because the default border differs between
// platforms.
const int kDefaultBorder = wxSizerFlags::GetDefaultBorder();
// Fill the width and keep the border on all four sides. The tests compare the whole flag value, so
// an extra alignment bit fails them just as a missing one does.
const int kBoxItemFlags = wxEXPAND | wxALL;

TEST_F(MainWindowTest, OpensTitledMainWindowWithoutRunningToolsOrCreatingFiles) {
  wxFrame* frame = MainFrame();
  // Fatal on purpose: the lines below dereference the frame.
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Vorda AR App Configurator");
  EXPECT_TRUE(frame->IsShown());

  const FakeWorkspace& startup = StartupWorkspace();
  // The log file stands for the call itself: if it does not exist, adb was not run.
  EXPECT_FALSE(std::filesystem::exists(startup.AdbLogPath())) << "start-up ran adb";
  EXPECT_EQ(ListTree(startup.WorkPath()), std::vector<std::string>{})
      << "start-up wrote to its working folder";
  // The whole tree is compared, so a stray file anywhere under the root fails the test, not only
  // one in the working folder. Entries ending in a slash are folders.
  EXPECT_EQ(ListTree(startup.Root()),
            (std::vector<std::string>{"Tools/", "Tools/platform-tools/",
                                      "Tools/platform-tools/adb", "work/"}));
}

TEST_F(MainWindowTest, ArgumentsOnTheCommandLineChangeNothing) {
  std::vector<std::string> given;
  for (int i = 0; i < wxTheApp->argc; ++i) given.push_back(wxTheApp->argv[i].utf8_string());
  // Without this check the test would also pass when the arguments never reached the program, and
  // would then prove nothing about ignoring them.
  for (const char* argument : kIgnoredArguments)
    EXPECT_NE(std::find(given.begin(), given.end(), argument), given.end()) << argument;
  ASSERT_NE(MainFrame(), nullptr);
  EXPECT_TRUE(MainFrame()->IsShown());
}

TEST_F(MainWindowTest, OpensAtItsFittedSizeButNeverNarrowerThan400) {
  wxFrame* frame = MainFrame();
  // A height of -1 is wxDefaultCoord: only the width has a lower limit of its own.
  EXPECT_EQ(frame->GetMinSize(), wxSize(400, -1));
  const wxSize needed = MainPanel()->GetSizer()->GetMinSize();
  // Beside the sections, the preview's own panel.
  wxWindow* previewPanel = WindowConfigurator().Sections().preview.Slider()->GetParent();
  // When the slider sits directly on the main panel, its width is already part of `needed`, and
  // adding it again would count it twice. Only a separate panel contributes its best width.
  const int previewWidth = previewPanel == MainPanel() ? 0 : previewPanel->GetBestSize().x;
  const wxSize client = frame->GetClientSize();
  EXPECT_EQ(client.y, needed.y);
  // The wider of two demands wins. If the contents need 300 and the minimum client width is 400,
  // 400 is expected; if they need 500 beside a preview of 320, 820 is.
  EXPECT_EQ(client.x, std::max(needed.x + previewWidth, frame->GetMinClientSize().x));
  EXPECT_GE(frame->GetSize().x, 400);

  // Asks for far less than the minimum; the frame has to refuse the width, whatever its contents
  // need.
  frame->SetSize(wxSize(100, frame->GetSize().y));
  EXPECT_GE(frame->GetSize().x, 400);
}

TEST_F(MainWindowTest, ApplicationBoxHoldsTheDeviceLineItsRowThenTheTwoAppDataButtons) {
  const std::vector<SizerEntry> sections = SizerItems(SectionsSizer());
  ASSERT_GE(sections.size(), 1u);
  EXPECT_EQ(sections[0].kind, SizerItemKind::Sizer);
  EXPECT_EQ(sections[0].label, "Application");
  EXPECT_EQ(sections[0].flag, kBoxItemFlags);
  EXPECT_EQ(sections[0].proportion, 0);
  EXPECT_EQ(sections[0].border, kDefaultBorder);

  // One level down: the entry of the section carries its sizer, and the items of that sizer are
  // the contents of the box.
  std::vector<SizerEntry> box = SizerItems(sections[0].sizer);
  ASSERT_EQ(box.size(), 4u);
  EXPECT_EQ(box[0].kind, SizerItemKind::Sizer);
  EXPECT_EQ(box[1].kind, SizerItemKind::Sizer);
  EXPECT_EQ(box[2].label, "Copy App Data to Device");
  EXPECT_EQ(box[3].label, "Delete App Data from Device");
  // The border, flag and proportion are the same for rows and buttons, so a proportion of 0 keeps
  // each at its own height when the box grows.
  for (const SizerEntry& item : box) {
    EXPECT_EQ(item.flag, kBoxItemFlags) << item.label;
    EXPECT_EQ(item.proportion, 0) << item.label;
    EXPECT_EQ(item.border, kDefaultBorder) << item.label;
  }

  // The device line: its caption, then the chooser taking the rest of the width.
  const std::vector<SizerEntry> deviceLine = SizerItems(box[0].sizer);
  ASSERT_EQ(deviceLine.size(), 3u);
  EXPECT_EQ(deviceLine[0].label, "Device");
  EXPECT_EQ(deviceLine[1].kind, SizerItemKind::Spacer);
  EXPECT_NE(dynamic_cast<wxChoice*>(deviceLine[2].window), nullptr);
  EXPECT_EQ(deviceLine[2].proportion, 1);

  const std::vector<SizerEntry> row = SizerItems(box[1].sizer);
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[0].label, "Install application to device");
  // A button could carry the same text, so the label alone would not show that this is a plain
  // caption.
  EXPECT_NE(dynamic_cast<wxStaticText*>(row[0].window), nullptr);
  EXPECT_EQ(row[1].kind, SizerItemKind::Spacer);
  EXPECT_EQ(row[1].spacerSize, wxSize(20, 0));
  // The spacer is the stretching item of this row: it is at least 20 pixels wide and takes the
  // free width, which pushes the two buttons to the right edge.
  EXPECT_EQ(row[1].proportion, 1);
  EXPECT_EQ(row[1].flag, 0);
  EXPECT_EQ(row[2].label, "32-bit version");
  EXPECT_EQ(row[3].label, "Uninstall");
  // Item 1 is left out because the spacer has its own values, checked above.
  for (int i : {0, 2, 3}) {
    EXPECT_EQ(row[i].flag, wxALIGN_CENTER) << row[i].label;
    EXPECT_EQ(row[i].proportion, 0) << row[i].label;
    EXPECT_EQ(row[i].border, 0) << row[i].label;
  }
}

TEST_F(MainWindowTest, WideningTheWindowWidensOnlyTheFreeSpaceOfTheRow) {
  wxFrame* frame = MainFrame();
  const wxSize original = frame->GetSize();
  wxButton* install = FindButton(MainPanel(), "32-bit version");
  wxButton* uninstall = FindButton(MainPanel(), "Uninstall");
  wxButton* copy = FindButton(MainPanel(), "Copy App Data to Device");
  // These are copies, so the layout below does not change them.
  const wxRect installBefore = install->GetRect();
  const wxRect uninstallBefore = uninstall->GetRect();
  const wxRect copyBefore = copy->GetRect();

  frame->SetSize(wxSize(original.x + 200, original.y));
  // Laying out explicitly places the children at once, so the positions can be read without first
  // running the event loop.
  frame->Layout();
  MainPanel()->Layout();

  EXPECT_EQ(install->GetSize(), installBefore.GetSize());
  EXPECT_EQ(uninstall->GetSize(), uninstallBefore.GetSize());
  // Both buttons keep their size and move by the full 200 pixels, so all the gained width went to
  // the spacer on their left. Had a button taken a share, its size or the shift of its neighbour
  // would differ.
  EXPECT_EQ(install->GetPosition().x, installBefore.x + 200);
  EXPECT_EQ(uninstall->GetPosition().x, uninstallBefore.x + 200);
  EXPECT_EQ(copy->GetSize().x, copyBefore.width + 200) << "full-width buttons follow the box";

  // Puts the first size back, so that whatever uses this window next starts from it.
  frame->SetSize(original);
  frame->Layout();
}

// Keyboard navigation follows creation order: the device chooser first, as it stands first;
// the two app-data buttons are made before the application box's own controls although they
// are shown below them.
TEST_F(MainWindowTest, KeyboardOrderFollowsCreationOrder) {
  std::vector<std::string> order;
  // wxWidgets keeps children in creation order, which is also the default tab order. Only direct
  // children are visited: controls inside a nested panel do not appear here.
  for (wxWindow* child : MainPanel()->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child)) order.push_back(button->GetLabel().utf8_string());
    // Controls without a label of their own are recorded under a placeholder. Child types not
    // named in these four lines leave no entry, so a new kind of control needs a line here before
    // this test can see it.
    if (dynamic_cast<wxOwnerDrawnComboBox*>(child) != nullptr) order.push_back("<record chooser>");
    if (dynamic_cast<wxChoice*>(child) != nullptr) order.push_back("<device chooser>");
    if (dynamic_cast<wxTextCtrl*>(child) != nullptr) order.push_back("<field>");
  }
  // The comparison is exact, so a button that is added, renamed or created at another point has to
  // be changed here too.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "<device chooser>", "Copy App Data to Device", "Delete App Data from Device", "32-bit version",
                       "Uninstall", "Create Default Settings.lua", "Edit Settings.lua",
                       "Copy Settings.lua To Device", "Create Default Calibration.lua",
                       "Edit Calibration.lua", "Copy Calibration.lua To Device",
                       "Obtain Calibration.lua From Device", "Get All Records From Device",
                       "<record chooser>", "Update List", "Obtain Current Record Data",
                       "Delete Current Record And Data From Device", "Check on device", "Merge Current Record Data",
                       "<field>", "Default", "<field>", "Default", "<field>", "Default",
                       "Convert Blob to BMP", "Convert BMP to MPEG", "Convert Record to MPEG",
                       "Delete directory with BMPs"}));
}

TEST_F(MainWindowTest, SectionsStandInTheirOrder) {
  std::vector<std::string> labels;
  for (const SizerEntry& section : SizerItems(SectionsSizer())) {
    labels.push_back(section.label.utf8_string());
    EXPECT_EQ(section.kind, SizerItemKind::Sizer) << section.label;
    EXPECT_EQ(section.flag, kBoxItemFlags) << section.label;
    EXPECT_EQ(section.border, kDefaultBorder) << section.label;
    EXPECT_EQ(section.proportion, 0) << section.label;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Application", "Settings", "Calibration", "Records",
                                              "Blob -> BMP -> MPEG"}));
}

// Collects the labels of one box's items and checks their common sizer settings on the way; a
// failed check counts against the calling test. A label that matches no section gives an empty
// list, which then fails the caller's comparison.
std::vector<std::string> BoxItemLabels(const wxString& boxLabel) {
  std::vector<std::string> labels;
  for (const SizerEntry& section : SizerItems(SectionsSizer())) {
    if (section.label != boxLabel) continue;
    for (const SizerEntry& item : SizerItems(section.sizer)) {
      // A nested sizer is reported only as a row, whatever it holds, so callers examine its
      // contents themselves.
      labels.push_back(item.kind == SizerItemKind::Sizer ? "<row>" : item.label.utf8_string());
      EXPECT_EQ(item.flag, kBoxItemFlags) << item.label;
      EXPECT_EQ(item.border, kDefaultBorder) << item.label;
      EXPECT_EQ(item.proportion, 0) << item.label;
    }
  }
  return labels;
}

TEST_F(MainWindowTest, SettingsBoxHoldsItsThreeButtonsAcrossItsWidth) {
  EXPECT_EQ(BoxItemLabels("Settings"),
            (std::vector<std::string>{"Create Default Settings.lua", "Edit Settings.lua",
                                      "Copy Settings.lua To Device"}));
}

TEST_F(MainWindowTest, CalibrationBoxSharesOneRowBetweenCopyAndObtain) {
  EXPECT_EQ(BoxItemLabels("Calibration"),
            (std::vector<std::string>{"Create Default Calibration.lua", "Edit Calibration.lua",
                                      "<row>"}));
  wxButton* copy = FindButton(MainPanel(), "Copy Calibration.lua To Device");
  wxButton* obtain = FindButton(MainPanel(), "Obtain Calibration.lua From Device");
  ASSERT_NE(copy->GetContainingSizer(), nullptr);
  // The row is reached from one of its buttons, because the label list above shows only that there
  // is a row.
  const std::vector<SizerEntry> row = SizerItems(copy->GetContainingSizer());
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].window, copy);
  EXPECT_EQ(row[1].kind, SizerItemKind::Spacer);
  EXPECT_EQ(row[1].spacerSize, wxSize(5, 0));
  EXPECT_EQ(row[2].window, obtain);
  // The buttons share the free width equally and the spacer stays at 5 pixels: a row 405 wide
  // gives 200 to each.
  const int proportions[] = {1, 0, 1};
  for (std::size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(row[i].flag, wxEXPAND) << i;
    EXPECT_EQ(row[i].border, 0) << i;
    EXPECT_EQ(row[i].proportion, proportions[i]) << i;
  }

  // Two equal halves 5 pixels apart, at the first size and after widening.
  wxFrame* frame = MainFrame();
  const wxSize original = frame->GetSize();
  // The odd 301 changes the parity of the width, so one of the two passes has an odd number of
  // pixels to divide, such as 701 into 350 and 351. That is why a difference of 1 is accepted
  // below.
  for (int extra : {0, 301}) {
    SCOPED_TRACE(extra);
    frame->SetSize(wxSize(original.x + extra, original.y));
    MainPanel()->Layout();
    EXPECT_LE(std::abs(copy->GetSize().x - obtain->GetSize().x), 1);
    // GetRight() is the last column inside the button, hence the extra 1. A button at 10 that is
    // 200 wide ends at 209; with its neighbour at 215, the gap is 215 - 209 - 1 = 5.
    EXPECT_EQ(obtain->GetPosition().x - copy->GetRect().GetRight() - 1, 5);
    // The edit button spans the box, so an equal left edge shows that the row adds no indent of
    // its own.
    EXPECT_EQ(copy->GetPosition().x, FindButton(MainPanel(), "Edit Calibration.lua")->GetPosition().x);
  }
  frame->SetSize(original);
  MainPanel()->Layout();
}

TEST_F(MainWindowTest, RecordsBoxHoldsTheChooserRowBetweenItsButtons) {
  EXPECT_EQ(BoxItemLabels("Records"),
            (std::vector<std::string>{"Get All Records From Device", "<row>",
                                      "Obtain Current Record Data",
                                      "Delete Current Record And Data From Device",
                                      // the chosen record's details (none chosen), the check
                                      // on the device and its answer
                                      "", "<row>"}));
  wxOwnerDrawnComboBox* chooser = FindAll<wxOwnerDrawnComboBox>(MainPanel()).at(0);
  EXPECT_GE(chooser->GetSize().x, 200);
  // It offers the records only, in the data folder's order.
  EXPECT_EQ(chooser->GetWindowStyleFlag() & (wxCB_READONLY | wxCB_SORT), wxCB_READONLY);
  const std::vector<SizerEntry> row = SizerItems(chooser->GetContainingSizer());
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[0].label, "Choose Record");
  EXPECT_EQ(row[1].kind, SizerItemKind::Spacer);
  EXPECT_EQ(row[1].spacerSize, wxSize(20, 0));
  EXPECT_EQ(row[1].proportion, 0);
  EXPECT_EQ(row[2].window, chooser);
  EXPECT_EQ(row[2].proportion, 1) << "the chooser takes the row's free width";
  EXPECT_EQ(row[3].label, "Update List");
  for (int i : {0, 2, 3}) {
    EXPECT_EQ(row[i].flag, wxALIGN_CENTER) << i;
    EXPECT_EQ(row[i].border, 0) << i;
  }
  // And all the width the window gains.
  wxFrame* frame = MainFrame();
  const wxSize original = frame->GetSize();
  const int width = chooser->GetSize().x;
  frame->SetSize(wxSize(original.x + 300, original.y));
  MainPanel()->Layout();
  EXPECT_EQ(chooser->GetSize().x, width + 300);
  frame->SetSize(original);
  MainPanel()->Layout();
}

TEST_F(MainWindowTest, VideoBoxHoldsThreeFieldRowsBetweenItsButtons) {
  EXPECT_EQ(BoxItemLabels("Blob -> BMP -> MPEG"),
            (std::vector<std::string>{"Merge Current Record Data", "<row>", "<row>", "<row>",
                                      "Convert Blob to BMP", "Convert BMP to MPEG",
                                      "Convert Record to MPEG", "Delete directory with BMPs"}));
  // Each field takes its row's free width: at least its own 200 pixels at first, and all the
  // width the window gains.
  std::vector<std::string> captions;
  std::vector<wxTextCtrl*> fields;
  for (wxWindow* child : MainPanel()->GetChildren()) {
    auto* field = dynamic_cast<wxTextCtrl*>(child);
    if (field == nullptr) continue;
    fields.push_back(field);
    EXPECT_GE(field->GetSize().x, 200);
    const std::vector<SizerEntry> row = SizerItems(field->GetContainingSizer());
    // A failure here leaves the whole test, which is harmless to the window because it has not
    // been resized yet.
    ASSERT_EQ(row.size(), 4u);
    captions.push_back(row[0].label.utf8_string());
    EXPECT_EQ(row[1].kind, SizerItemKind::Spacer);
    EXPECT_EQ(row[1].spacerSize, wxSize(20, 0));
    EXPECT_EQ(row[1].proportion, 0);
    EXPECT_EQ(row[2].window, field);
    EXPECT_EQ(row[3].label, "Default");
    for (int i : {0, 2, 3}) {
      EXPECT_EQ(row[i].flag, wxALIGN_CENTER) << i;
      EXPECT_EQ(row[i].border, 0) << i;
      EXPECT_EQ(row[i].proportion, i == 2 ? 1 : 0) << i;
    }
  }
  wxFrame* frame = MainFrame();
  const wxSize original = frame->GetSize();
  std::vector<int> widths;
  // Measured before the resize and kept in the order of `fields`, so that index i means the same
  // row in `fields`, `widths` and `captions`.
  for (wxTextCtrl* field : fields) widths.push_back(field->GetSize().x);
  frame->SetSize(wxSize(original.x + 300, original.y));
  MainPanel()->Layout();
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i]->GetSize().x, widths[i] + 300) << captions.at(i);
  frame->SetSize(original);
  MainPanel()->Layout();
  // This also guards the loops above, which would pass without checking anything if the panel had
  // no text fields.
  EXPECT_EQ(captions, (std::vector<std::string>{"BMP Output", "ffmpeg input params",
                                                "ffmpeg output params"}));
}

}  // namespace
}  // namespace VordaTest
