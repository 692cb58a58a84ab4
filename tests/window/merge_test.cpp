// Merging a record's video parts from the window: the worker, its progress on the button,
// cancelling, and what a list update or a closing window during a merge leaves behind.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/panel.h>

#include "sections/configurator.h"
#include "sections/configurator_sections.h"
#include "support/fake_tools.h"
#include "support/file_size_limit.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

struct Frame {
  int index;
  std::string data;
};

std::string LittleEndian64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// Writes a part's blob and frame table into the workspace's data folder.
void PutPart(const FakeWorkspace& workspace, const std::string& name,
             const std::vector<Frame>& frames) {
  std::string blob = "part header";  // frames need not start at 0
  std::string supp = "Time;ImageIndex;ImageOffset\n";
  for (const Frame& frame : frames) {
    supp += "t" + std::to_string(frame.index) + ";" + std::to_string(frame.index) + ";" +
            std::to_string(blob.size()) + "\n";
    blob += LittleEndian64(frame.data.size()) + frame.data;
  }
  workspace.PutWorkFile("data/" + name + ".blob", blob);
  workspace.PutWorkFile("data/" + name + ".supp", supp);
}

std::string Description(int parts) {
  std::string text;
  for (int i = 0; i < parts; ++i)
    text += "VideoBlobFile /sdcard/VordaARApp/r/p" + std::to_string(i) + ".blob\n";
  for (int i = 0; i < parts; ++i)
    text += "SuppVideoDataFile /sdcard/VordaARApp/r/p" + std::to_string(i) + ".supp\n";
  return text;
}

// Every line of the merged table names a whole frame of the merged blob, in blob order; the
// frames' data in order.
std::vector<std::string> MergedFrames(const fs::path& blobFile, const fs::path& suppFile) {
  const std::string blob = ReadWholeFile(blobFile);
  std::istringstream supp(ReadWholeFile(suppFile));
  std::string line;
  std::getline(supp, line);
  EXPECT_EQ(line, "Time;ImageIndex;ImageOffset");
  std::vector<std::string> frames;
  std::uint64_t expectedOffset = 0;
  while (std::getline(supp, line)) {
    const std::uint64_t offset = std::stoull(line.substr(line.rfind(';') + 1));
    EXPECT_EQ(offset, expectedOffset) << line;
    if (offset + 8 > blob.size()) {
      ADD_FAILURE() << "line points past the blob: " << line;
      break;
    }
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(blob[offset + i]);
    EXPECT_LE(offset + 8 + length, blob.size()) << "frame cut short: " << line;
    frames.push_back(blob.substr(offset + 8, length));
    expectedOffset = offset + 8 + length;
  }
  EXPECT_EQ(expectedOffset, blob.size()) << "bytes in the blob that no line names";
  return frames;
}

class MergeTest : public WindowTest {
protected:
  void SetUp() override { Press(Button("Update List")); }

  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }
  // Found by its place, the first item of the video box: its label changes while merging.
  static wxButton* MergeButton() {
    for (const SizerEntry& section : SizerItems(SectionsSizer()))
      if (section.label == "Blob -> BMP -> MPEG")
        return dynamic_cast<wxButton*>(SizerItems(section.sizer).at(0).window);
    return nullptr;
  }
  static bool Idle() { return MergeButton()->GetLabel() == "Merge Current Record Data"; }

  void ChooseRecord(int parts) const {
    workspace.PutWorkFile("data/log17.log", Description(parts));
    Press(Button("Update List"));
    Choose(RecordChooser(), "log17.log");
  }
};

TEST_F(MergeTest, MergesThePartsInIndexOrderOnAWorker) {
  PutPart(workspace, "p0", {{1, "one"}, {3, "three"}, {5, "five"}});
  PutPart(workspace, "p1", {{2, "two"}, {4, std::string(3'000'000, '4')}});
  ChooseRecord(2);

  Click(MergeButton());
  EXPECT_EQ(MergeButton()->GetLabel(), "Merging");
  EXPECT_FALSE(RecordChooser()->IsEnabled());
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled());
  EXPECT_TRUE(Button("Update List")->IsEnabled());
  // One job at a time: device work waits for the merge.
  EXPECT_FALSE(Button("Get All Records From Device")->IsEnabled());

  ASSERT_TRUE(PumpEventsUntil(Idle));
  EXPECT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "two", "three", std::string(3'000'000, '4'), "five"}));
  EXPECT_TRUE(RecordChooser()->IsEnabled());
  EXPECT_TRUE(Button("Obtain Current Record Data")->IsEnabled());
  EXPECT_TRUE(MergeButton()->IsEnabled());
}

// The configurator's own operation starts the same merge as the press.
TEST_F(MergeTest, MergeRecordVideoStartsTheMergeOfTheChosenRecord) {
  PutPart(workspace, "p0", {{1, "one"}, {3, "three"}});
  PutPart(workspace, "p1", {{2, "two"}});
  ChooseRecord(2);

  WindowConfigurator().MergeRecordVideo();
  EXPECT_EQ(MergeButton()->GetLabel(), "Merging");
  ASSERT_TRUE(PumpEventsUntil(Idle));
  EXPECT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "two", "three"}));
}

// A first frame table that did not arrive names no columns, so nothing can be put in order.
TEST_F(MergeTest, AMissingFirstTableGivesAnEmptyLineAndNoFrame) {
  PutPart(workspace, "p0", {{1, "one"}});
  fs::remove(workspace.WorkPath("data/p0.supp"));
  // Indexes equal to their frames' offsets (the blob starts with 11 bytes of its own), so
  // reading the index field as the offset too, as a guessed column did, finds these frames.
  PutPart(workspace, "p1", {{11, "eleven"}, {25, "twenty-five"}});
  ChooseRecord(2);

  wxTEST_DIALOG(Press(MergeButton()),
                ExpectInformation("The merge found no frames in the video parts of log17.log (0 "
                                  "of 2 video parts gave frames):\n"
                                  "./data/p0.blob with ./data/p0.supp: missing\n"
                                  "./data/p1.blob with ./data/p1.supp: no frame could be read"));

  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/supp17.supp")), "\n");
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob17.blob")), "");
}

// A part that did not arrive leaves the film shorter than the recording: the operator hears
// which, while a complete merge stays silent.
TEST_F(MergeTest, AMergeWithoutSomeOfItsPartsSaysWhichAndHowManyFrames) {
  PutPart(workspace, "p0", {{1, "one"}, {3, "three"}});
  PutPart(workspace, "p2", {{2, "two"}});
  ChooseRecord(3);
  fs::remove(workspace.WorkPath("data/p2.blob"));
  workspace.PutWorkFile("data/p2.blob", "");

  wxTEST_DIALOG(Press(MergeButton()),
                ExpectInformation("The merge of log17.log used 1 of 3 video parts: 2 frames are "
                                  "in ./data/blob17.blob. These parts gave no frame:\n"
                                  "./data/p1.blob with ./data/p1.supp: missing\n"
                                  "./data/p2.blob with ./data/p2.supp: no frame could be read"));
  EXPECT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "three"}));
}

// A description may name more blob parts than tables: the part without its table gives no
// frame, and the merge says so by the part's name instead of failing on the data folder.
TEST_F(MergeTest, ABlobPartWithoutATableInTheDescriptionIsNamed) {
  PutPart(workspace, "p0", {{1, "one"}, {3, "three"}});
  PutPart(workspace, "p1", {{2, "two"}});
  workspace.PutWorkFile("data/log17.log",
                        "VideoBlobFile /sdcard/VordaARApp/r17/p0.blob\n"
                        "SuppVideoDataFile /sdcard/VordaARApp/r17/p0.supp\n"
                        "VideoBlobFile /sdcard/VordaARApp/r17/p1.blob\n");
  Press(Button("Update List"));
  Choose(RecordChooser(), "log17.log");

  wxTEST_DIALOG(Press(MergeButton()),
                ExpectInformation("The merge of log17.log used 1 of 2 video parts: 2 frames are "
                                  "in ./data/blob17.blob. These parts gave no frame:\n"
                                  "./data/p1.blob: the description names no table for it"));
  EXPECT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "three"}));
}

// With none of the record's parts in the data folder there is nothing to merge: no merged file
// is written (an earlier pair stays as it was) and the box names every part that is missing.
TEST_F(MergeTest, AMergeWithNoneOfItsPartsHereWritesNothingAndNamesThem) {
  const std::string noneHere =
      "None of the video parts of log17.log is in the data folder, so nothing was merged "
      "(\"Obtain Current Record Data\" fetches them):\n"
      "./data/p0.blob with ./data/p0.supp: missing\n"
      "./data/p1.blob with ./data/p1.supp: missing";
  ChooseRecord(2);
  PutPart(workspace, "p1", {{1, "one"}});
  fs::remove(workspace.WorkPath("data/p1.blob"));  // half a part is no part
  wxTEST_DIALOG(Press(MergeButton()), ExpectError(noneHere));
  EXPECT_EQ(StatusLine(),
            "None of the video parts of log17.log is in the data folder, so nothing was merged "
            "(\"Obtain Current Record Data\" fetches them): ./data/p0.blob with ./data/p0.supp: "
            "missing and 1 more");
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{"log17.log", "p1.supp"}));

  // A pair merged while the parts were here outlasts a merge after they went.
  PutPart(workspace, "p0", {{1, "one"}, {2, "two"}});
  PutPart(workspace, "p1", {{3, "three"}});
  Press(MergeButton());
  const std::string blob = ReadWholeFile(workspace.WorkPath("data/blob17.blob"));
  const std::string supp = ReadWholeFile(workspace.WorkPath("data/supp17.supp"));
  ASSERT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "two", "three"}));
  for (const char* part : {"p0.blob", "p0.supp", "p1.blob", "p1.supp"})
    fs::remove(workspace.WorkPath(std::string("data/") + part));
  wxTEST_DIALOG(Press(MergeButton()), ExpectError(noneHere));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob17.blob")), blob);
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/supp17.supp")), supp);
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "blob17.blob", "log17.log", "supp17.supp"}));
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(RecordChooser()->IsEnabled());
}

// Merged again on a disk that fills up: the merged pair of the first merge stays whole.
TEST_F(MergeTest, AMergeAgainThatRunsOutOfDiskLeavesTheEarlierPair) {
  PutPart(workspace, "p0", {{1, "one"}, {2, "two"}});
  ChooseRecord(1);
  Press(MergeButton());
  const std::string blob = ReadWholeFile(workspace.WorkPath("data/blob17.blob"));
  const std::string supp = ReadWholeFile(workspace.WorkPath("data/supp17.supp"));
  ASSERT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"one", "two"}));

  PutPart(workspace, "p0", {{1, std::string(3'000'000, '1')}, {2, std::string(3'000'000, '2')}});
  {
    const FileSizeLimit fullDisk(1'000'000);
    wxTEST_DIALOG(Press(MergeButton()),
                  ExpectError("Cannot write the merged files ./data/blob17.blob and "
                              "./data/supp17.supp: File too large; the earlier merged files were "
                              "kept"));
  }
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob17.blob")), blob);
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/supp17.supp")), supp);
  EXPECT_EQ(ListTree(workspace.WorkPath("data")),
            (std::vector<std::string>{".origins", ".origins.lock", "blob17.blob", "log17.log", "p0.blob", "p0.supp",
                                      "supp17.supp"}));
}

TEST_F(MergeTest, ASecondPressCancelsAndLeavesWholeFrames) {
  std::vector<Frame> frames;
  for (int i = 0; i < 64; ++i) frames.push_back({i, std::string(1 << 20, static_cast<char>('a' + i % 26))});
  PutPart(workspace, "p0", frames);
  ChooseRecord(1);

  Click(MergeButton());
  Click(MergeButton());
  WaitForJobs();  // a cancelled merge is told by its button alone: no box
  EXPECT_EQ(MergeButton()->GetLabel(), "Merge Current Record Data");
  const std::vector<std::string> merged =
      MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp"));
  ASSERT_LE(merged.size(), frames.size());
  for (std::size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i], frames[i].data) << i;
  EXPECT_TRUE(RecordChooser()->IsEnabled());
}

// The worker merges what was chosen when it started, whatever happens to the list meanwhile.
TEST_F(MergeTest, UpdatingTheListDuringAMergeLeavesTheMergeAlone) {
  PutPart(workspace, "p0", {{2, "b"}, {4, std::string(5'000'000, 'd')}});
  PutPart(workspace, "p1", {{1, "a"}, {3, "c"}});
  ChooseRecord(2);

  Click(MergeButton());
  Click(Button("Update List"));
  EXPECT_TRUE(MergeButton()->IsEnabled()) << "the button must still be able to cancel";
  WaitForJobs();

  EXPECT_EQ(MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp")),
            (std::vector<std::string>{"a", "b", "c", std::string(5'000'000, 'd')}));
  EXPECT_TRUE(RecordChooser()->IsEnabled());
  EXPECT_FALSE(Button("Obtain Current Record Data")->IsEnabled()) << "no record is chosen now";
  EXPECT_FALSE(MergeButton()->IsEnabled());
}

TEST_F(MergeTest, MergedFilesThatCannotBeCreatedAreReported) {
  PutPart(workspace, "p0", {{1, "one"}});
  ChooseRecord(1);
  fs::create_directory(workspace.WorkPath("data/blob17.blob"));

  wxTEST_DIALOG(
      {
        Press(MergeButton());
        ASSERT_TRUE(PumpEventsUntil(Idle));
      },
      ExpectError("Cannot create the merged files ./data/blob17.blob and ./data/supp17.supp"));
  EXPECT_TRUE(RecordChooser()->IsEnabled());
}

// A window closed during a merge: the worker is stopped and waited for before the controls and
// the configurator go, and nothing it queued runs afterwards (the sanitizers would notice).
TEST_F(MergeTest, ClosingTheWindowDuringAMergeStopsTheWorker) {
  std::vector<Frame> frames;
  for (int i = 0; i < 64; ++i) frames.push_back({i, std::string(1 << 20, 'f')});
  PutPart(workspace, "p0", frames);
  workspace.PutWorkFile("data/log17.log", Description(1));

  auto configurator = std::make_unique<Vorda::vrcConfiguratorBase>("VordaARApp", "./data");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "merge");
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(configurator->BuildRecordsSection(panel, "log", "log", [&] { configurator->UpdateVideoPartLists(); }, {}, {}));
  sizer->Add(configurator->BuildVideoSection(panel, "VideoBlobFile", "blob", "blob",
                                             "SuppVideoDataFile", "supp", "supp"));
  panel->SetSizer(sizer);
  configurator->UpdateRecordsList();
  Choose(FindAll<wxOwnerDrawnComboBox>(frame).at(0), "log17.log");

  Click(FindButton(frame, "Merge Current Record Data"));
  configurator->Sections().Stop();
  delete frame;
  configurator.reset();
  wxTheApp->ProcessPendingEvents();

  const std::vector<std::string> merged =
      MergedFrames(workspace.WorkPath("data/blob17.blob"), workspace.WorkPath("data/supp17.supp"));
  EXPECT_LT(merged.size(), frames.size()) << "the merge was cancelled";
}

}  // namespace
}  // namespace VordaTest
