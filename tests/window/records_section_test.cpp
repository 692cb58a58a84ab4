// The records section on its own: a configurator whose section is built into a window of the
// test's own, so the current record can be looked at directly.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/odcombo.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "sections/configurator.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

// The fixture builds the records section into a bare frame, with no main window around it, and
// hands it three callbacks that only count. A test writes files under data/, presses Update List,
// picks an item in the chooser and then reads the current record from the configurator. Each
// counter starts at zero for each test, so it tells how often the section called back.
class RecordsSectionTest : public WindowTest {
protected:
  RecordsSectionTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "records");
    auto* panel = new wxPanel(frame);
    panel->SetSizer(configurator.BuildRecordsSection(
        panel, "log", "log", [this] { ++selectedCalls; }, [this] { ++obtainCalls; },
        [this] { ++deleteCalls; }));
  }
  // The destructor body runs before the members are destroyed, so the frame and its controls go
  // while the configurator and the counters their callbacks use still exist.
  ~RecordsSectionTest() override { delete frame; }

  wxOwnerDrawnComboBox* Chooser() const { return FindAll<wxOwnerDrawnComboBox>(frame).at(0); }
  wxButton* Button(const char* label) const { return FindButton(frame, label); }
  void UpdateList() const { Press(Button("Update List")); }

  // Sorted, so that a test of which files are listed does not depend on their order. The test of
  // the order reads the chooser directly instead.
  std::vector<std::string> ChooserItems() const {
    std::vector<std::string> items;
    for (const wxString& item : Chooser()->GetStrings()) items.push_back(item.utf8_string());
    std::sort(items.begin(), items.end());
    return items;
  }

  // Whether a record is current, as the operator sees it: its two buttons are enabled.
  void ExpectRecordButtonsEnabled(bool enabled) const {
    EXPECT_EQ(Button("Obtain Current Record Data")->IsEnabled(), enabled);
    EXPECT_EQ(Button("Delete Current Record And Data From Device")->IsEnabled(), enabled);
  }

  // The relative data folder is looked up from the working folder, where the tests put their files
  // as data/...
  Vorda::vrcConfiguratorBase configurator{"VordaARApp", "./data"};
  wxFrame* frame = nullptr;
  int selectedCalls = 0;
  int obtainCalls = 0;
  int deleteCalls = 0;
};

// The selected callback runs on a refresh too, even when there is nothing to list: one press, one
// call.
TEST_F(RecordsSectionTest, WithoutDataFolderTheListIsEmptyAndNothingIsCreated) {
  UpdateList();
  EXPECT_EQ(Chooser()->GetCount(), 0u);
  ExpectRecordButtonsEnabled(false);
  EXPECT_FALSE(fs::exists(workspace.WorkPath("data")));
  EXPECT_EQ(selectedCalls, 1);
}

TEST_F(RecordsSectionTest, ListsEveryDescriptionBelowTheDataFolderAndChoosesNone) {
  // Six files go in and four are listed. notes.txt and log17.log.bak do not end in .log; the
  // hidden file does and counts. Files in subfolders are named by their path below data/.
  for (const char* file : {"data/log17.log", "data/notes.txt", "data/log17.log.bak",
                           "data/sub/log3.log", "data/sub/deeper/rec9.log", "data/.hidden.log"})
    workspace.PutWorkFile(file, "x\n");
  UpdateList();
  EXPECT_EQ(ChooserItems(), (std::vector<std::string>{".hidden.log", "log17.log", "sub/deeper/rec9.log",
                                                      "sub/log3.log"}));
  EXPECT_EQ(Chooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(Chooser()->GetValue(), "");
  ExpectRecordButtonsEnabled(false);
}

// The operator looks for a number: log2 before log10, whatever order the folder keeps.
TEST_F(RecordsSectionTest, RecordsAreListedInTheOrderOfTheirNumbers) {
  // Sorted as plain text, log10.log would come before log2.log. The number does not rank across
  // folders: sub/log3.log comes after log10.log although 3 is less than 10.
  for (const char* file : {"data/log10.log", "data/sub/log3.log", "data/log2.log", "data/log1.log"})
    workspace.PutWorkFile(file, "x\n");
  UpdateList();
  std::vector<std::string> shown;
  for (const wxString& item : Chooser()->GetStrings()) shown.push_back(item.utf8_string());
  EXPECT_EQ(shown, (std::vector<std::string>{"log1.log", "log2.log", "log10.log", "sub/log3.log"}));
}

// Nothing a device writes as a description is megabytes long: such a file is named and not
// read into memory, and no record is chosen.
TEST_F(RecordsSectionTest, ADescriptionTooLargeIsNamedAndNotChosen) {
  // 2u << 20 is 2,097,152 bytes, twice the 1 MiB limit, and as it has no line end it is over the
  // line limit as well.
  workspace.PutWorkFile("data/log1.log", std::string(2u << 20, 'x'));
  UpdateList();
  wxTEST_DIALOG(Choose(Chooser(), "log1.log"),
                ExpectError("The description ./data/log1.log is too large to be a record's "
                            "description (more than 1 MiB, or a line longer than 64 KiB) and was "
                            "not read."));
  // The chooser was given the item, but the configurator must not take it as current, or the
  // buttons would act on a description that was not read.
  EXPECT_EQ(configurator.CurrentRecordFile(), "");
  ExpectRecordButtonsEnabled(false);
}

TEST_F(RecordsSectionTest, ChoosingReadsTheDescriptionAndNamesTheRecord) {
  struct Case {
    const char* file;
    const char* identifier;
  };
  // The name is what is left after three characters at the front and .log at the end are cut. The
  // three need not be "log": rec9.log gives 9. log.log leaves nothing, and an empty name is still
  // a current record with its buttons enabled.
  const Case cases[] = {
      {"log17.log", "17"}, {"log.log", ""},          {"rec9.log", "9"},
      {"sub/log4.log", "/log4"},  // the rule cuts the whole listed name
  };
  for (const Case& c : cases) workspace.PutWorkFile(std::string("data/") + c.file, "line\n");
  UpdateList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Update List and the earlier cases have already raised the counter, so each choice is
    // measured from the value just before it.
    const int before = selectedCalls;
    Choose(Chooser(), c.file);
    EXPECT_EQ(configurator.CurrentRecordFile(), c.file);
    EXPECT_EQ(configurator.CurrentRecordName(), c.identifier);
    // The line end closes the line and starts no empty one after it.
    EXPECT_EQ(configurator.RecordLines(), std::vector<std::string>{"line"});
    ExpectRecordButtonsEnabled(true);
    EXPECT_EQ(selectedCalls, before + 1);
  }
}

TEST_F(RecordsSectionTest, DescriptionLinesAreKeptAsWritten) {
  // Four things at once: the carriage returns are dropped, the empty line stays as an entry, the
  // two blanks inside a line stay two, and the last line counts without a line end.
  workspace.PutWorkFile("data/log1.log",
                        "VideoBlobFile /sdcard/a.blob\r\n\r\nCameraDataFile  /sdcard/c.bin\nlast");
  UpdateList();
  Choose(Chooser(), "log1.log");
  EXPECT_EQ(configurator.RecordLines(),
            (std::vector<std::string>{"VideoBlobFile /sdcard/a.blob", "",
                                      "CameraDataFile  /sdcard/c.bin", "last"}));
}

TEST_F(RecordsSectionTest, LargeAndBinaryDescriptionsAreRead) {
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "GyroscopeDataFile /sdcard/g" + std::to_string(i) + ".bin\n";
  std::string binary;
  // The cast keeps the low byte of i * 7. As 7 and 256 share no factor, 256 steps reach each byte
  // value once, zero and line ends among them, and 4096 steps do so 16 times.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 7));
  workspace.PutWorkFile("data/log1.log", many);
  // The longest line a description may hold (64 KiB with its line end).
  workspace.PutWorkFile("data/log2.log", std::string(65'535, 'v') + "\n");
  workspace.PutWorkFile("data/log3.log", binary);
  UpdateList();

  Choose(Chooser(), "log1.log");
  EXPECT_EQ(configurator.RecordLines().size(), 5000u);
  Choose(Chooser(), "log2.log");
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(configurator.RecordLines().size(), 1u);
  EXPECT_EQ(configurator.RecordLines()[0].size(), 65'535u);
  Choose(Chooser(), "log3.log");
  EXPECT_EQ(configurator.CurrentRecordName(), "3");
  ExpectRecordButtonsEnabled(true);
}

// The description is still on disk, yet a refresh drops the record; the operator has to choose it
// again.
TEST_F(RecordsSectionTest, UpdateListAlwaysEndsWithNoRecordChosen) {
  workspace.PutWorkFile("data/log5.log", "x\n");
  UpdateList();
  Choose(Chooser(), "log5.log");
  ASSERT_EQ(configurator.CurrentRecordName(), "5");

  const int before = selectedCalls;
  UpdateList();
  EXPECT_EQ(Chooser()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(configurator.CurrentRecordFile(), "");
  EXPECT_EQ(configurator.CurrentRecordName(), "");
  EXPECT_EQ(configurator.RecordLines(), std::vector<std::string>{});
  ExpectRecordButtonsEnabled(false);
  EXPECT_EQ(selectedCalls, before + 1);
}

TEST_F(RecordsSectionTest, ADescriptionDeletedAfterListingLeavesNoCurrentRecord) {
  workspace.PutWorkFile("data/log5.log", "x\n");
  workspace.PutWorkFile("data/log6.log", "y\n");
  UpdateList();
  Choose(Chooser(), "log5.log");
  // Removed without another Update List, so the chooser still offers log6.log.
  fs::remove(workspace.WorkPath("data/log6.log"));

  const int before = selectedCalls;
  Choose(Chooser(), "log6.log");
  // The failed choice also gives up log5.log, which was current and is still there. The chooser
  // keeps showing log6.log, so its text alone does not tell whether a record is current.
  EXPECT_EQ(configurator.CurrentRecordFile(), "");
  EXPECT_EQ(configurator.CurrentRecordName(), "");
  EXPECT_EQ(configurator.RecordLines(), std::vector<std::string>{});
  ExpectRecordButtonsEnabled(false);
  EXPECT_EQ(Chooser()->GetValue(), "log6.log");
  EXPECT_EQ(selectedCalls, before + 1);
}

TEST_F(RecordsSectionTest, ObtainAlwaysEndsWithItsNotice) {
  workspace.PutWorkFile("data/log5.log", "x\n");
  UpdateList();
  Choose(Chooser(), "log5.log");
  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  EXPECT_EQ(obtainCalls, 1);
  // The line "x" names no file, so adb is not called at all; the notice and the callback come all
  // the same.
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// The section fetches and deletes what the chosen record's description names by itself; the
// application's callbacks only hear of it.
TEST_F(RecordsSectionTest, TheDescriptionAloneSaysWhichFilesMove) {
  workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
  workspace.PutWorkFile("data/log5.log", "AccelerometerDataFile /sdcard/VordaARApp/r5/acc.csv\n"
                                         "CameraDataFile /sdcard/VordaARApp/r5/cam.bin\n");
  workspace.PutDeviceFile("/sdcard/VordaARApp/r5/acc.csv", "acc");
  workspace.PutDeviceFile("/sdcard/VordaARApp/r5/cam.bin", "cam");
  UpdateList();
  Choose(Chooser(), "log5.log");

  wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                ExpectInformation("All record data obtained"));
  EXPECT_EQ(obtainCalls, 1);
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/acc.csv")), "acc");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/cam.bin")), "cam");

  // The description does not name itself, so its own copy is put on the device to show that
  // deleting takes it along with the two data files.
  workspace.PutDeviceFile("/sdcard/VordaARApp/log5.log", "description");
  wxTEST_DIALOG(Press(Button("Delete Current Record And Data From Device")),
                ExpectQuestion("Are you sure to delete current record files from device?", wxID_YES));
  EXPECT_EQ(deleteCalls, 1);
  for (const char* gone : {"/sdcard/VordaARApp/r5/acc.csv", "/sdcard/VordaARApp/r5/cam.bin",
                           "/sdcard/VordaARApp/log5.log"})
    EXPECT_FALSE(fs::exists(workspace.DevicePath(gone))) << gone;
}

}  // namespace
}  // namespace VordaTest
