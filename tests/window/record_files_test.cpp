// The video steps take only the chosen record's own files: a file of the same name that came
// from another record, another device, or that is no longer the file that arrived whole, is
// named and nothing runs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/origin_book.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

// One frame of three bytes: its 8-byte little-endian length, then the bytes.
const std::string kFrame = std::string("\x03", 1) + std::string(7, '\0') + "abc";

// Each test starts from a record whose files and origin notes agree: one part, p0, and a merged
// blob1.blob, all noted as coming from SERIAL-A under log1.log. A test then breaks one of these
// agreements, presses a video step's button, and checks either the refusal or that the step ran.
class RecordFilesTest : public WindowTest {
protected:
  void SetUp() override {
    workspace.PutWorkFile("data/log1.log",
                          "VideoBlobFile /sdcard/VordaARApp/r1/p0.blob\n"
                          "SuppVideoDataFile /sdcard/VordaARApp/r1/p0.supp\n");
    // Eleven bytes, the 8-byte length and "abc"; the notes below are made with the files already
    // in place.
    workspace.PutWorkFile("data/p0.blob", kFrame);
    workspace.PutWorkFile("data/p0.supp", "Time;ImageIndex;ImageOffset\n0;0;0\n");
    workspace.PutWorkFile("data/blob1.blob", kFrame);
    Vorda::FileOrigins origins("./data");
    origins.Note("./data/log1.log", {"SERIAL-A", "/sdcard/VordaARApp/log1.log", "log1.log", {}});
    origins.Note("./data/p0.blob", {"SERIAL-A", "/sdcard/VordaARApp/r1/p0.blob", "log1.log", {}});
    origins.Note("./data/p0.supp", {"SERIAL-A", "/sdcard/VordaARApp/r1/p0.supp", "log1.log", {}});
    // The merged blob has no file of its own on the device, so its note carries the path of the
    // record's description instead of a part's.
    origins.Note("./data/blob1.blob", {"SERIAL-A", "/sdcard/VordaARApp/log1.log", "log1.log", {}});
    // The copy holds all four entries, so a test can replace one and save it together with the
    // others unchanged.
    notes = origins;
    ASSERT_TRUE(origins.Save());
    Press(Button("Update List"));
    Choose(RecordChooser(), "log1.log");
  }

  void SaveNotes() { ASSERT_TRUE(notes.Save()); }
  static wxButton* Button(const char* label) { return FindButton(MainPanel(), label); }

  Vorda::FileOrigins notes{"./data"};
  RecordingTool blob2bmp{workspace.Root() / "Tools" / "blob2bmp", workspace.Root() / "blob2bmp.log"};
};

TEST_F(RecordFilesTest, AMergeStopsAtAPartOfAnotherRecordOrDeviceOrCutShort) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string named;
  };
  const Case cases[] = {
      {"another record's part",
       [this] {
         notes.Note("./data/p0.blob", {"SERIAL-A", "/sdcard/VordaARApp/r2/p0.blob", "log2.log", {}});
         SaveNotes();
       },
       "p0.blob came from /sdcard/VordaARApp/r2/p0.blob on SERIAL-A (record log2.log)"},
      {"another device's part",
       [this] {
         notes.Note("./data/p0.supp", {"SERIAL-B", "/sdcard/VordaARApp/r1/p0.supp", "log1.log", {}});
         SaveNotes();
       },
       "p0.supp came from /sdcard/VordaARApp/r1/p0.supp on SERIAL-B (record log1.log)"},
      {"a part cut short",
       [this] { fs::resize_file(workspace.WorkPath("data/p0.blob"), 4); },
       "p0.blob is 4 bytes, 11 when it arrived"},
  };
  const std::string merged = ReadWholeFile(workspace.WorkPath("data/blob1.blob"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.spoil();
    wxTEST_DIALOG(Press(Button("Merge Current Record Data")),
                  ExpectError("The merge needs the files of log1.log, but these files in the data "
                              "folder are not the ones it names:\n" + c.named +
                              "\n\n\"Obtain Current Record Data\" fetches them."));
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/blob1.blob")), merged) << "nothing merged";
    EXPECT_FALSE(fs::exists(workspace.WorkPath("data/supp1.supp")));
  }
}

TEST_F(RecordFilesTest, FramesAreWrittenOnlyFromTheChosenRecordsMergedBlob) {
  // Path and record still match log1.log; the serial alone is enough for a refusal.
  notes.Note("./data/blob1.blob", {"SERIAL-B", "/sdcard/VordaARApp/log1.log", "log1.log", {}});
  SaveNotes();
  wxTEST_DIALOG(Press(Button("Convert Blob to BMP")),
                ExpectError("Writing the frames needs the files of log1.log, but these files in "
                            "the data folder are not the ones it names:\n"
                            "blob1.blob came from /sdcard/VordaARApp/log1.log on SERIAL-B (record "
                            "log1.log)\n\n\"Merge Current Record Data\" makes it anew."));
  EXPECT_EQ(blob2bmp.Runs(), std::vector<RecordingTool::Run>{});
  EXPECT_FALSE(fs::exists(workspace.WorkPath("imgs")));
}

// Files the book does not name were put there by hand, or fetched before it was kept.
TEST_F(RecordFilesTest, FilesTheBookDoesNotNameAreTakenAsTheyAre) {
  // Takes away the saved notes, so the longer p0.blob written next, 15 bytes instead of 11, has
  // nothing to be compared with.
  fs::remove(workspace.WorkPath("data/.origins"));
  workspace.PutWorkFile("data/p0.blob", kFrame + "more");
  Press(Button("Merge Current Record Data"));
  EXPECT_TRUE(fs::exists(workspace.WorkPath("data/supp1.supp")));
  Press(Button("Convert Blob to BMP"));
  EXPECT_EQ(blob2bmp.Runs(1).size(), 1u);
}

}  // namespace
}  // namespace VordaTest
