// The box "Recordings" in the real window: its rows and words, its order, and that choosing a
// row is choosing the record in the record chooser, and the other way round.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/listctrl.h>
#include <wx/odcombo.h>

#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"
#include "store/origin_book.h"
#include "store/record_store.h"
#include "support/jpeg_blob.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

Vorda::RecordingsSection& Recordings() { return WindowConfigurator().Sections().recordings; }
Vorda::RecordingsList* List() { return Recordings().List(); }

// Presses "Update List" and waits for the rows the worker works out from what it listed.
void ListAnew() {
  const std::uint64_t before = Recordings().RowsShown();
  Press(FindButton(MainPanel(), "Update List"));
  ASSERT_TRUE(PumpEventsUntil([before] { return Recordings().RowsShown() > before; }));
}

// What the list shows, row by row, each cell as the operator reads it.
std::vector<std::vector<std::string>> Shown() {
  std::vector<std::vector<std::string>> rows;
  for (long item = 0; item < List()->GetItemCount(); ++item) {
    std::vector<std::string> cells;
    for (int column = 0; column < List()->GetColumnCount(); ++column)
      cells.push_back(List()->GetItemText(item, column).utf8_string());
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> ShownNames() {
  std::vector<std::string> names;
  for (long item = 0; item < List()->GetItemCount(); ++item)
    names.push_back(List()->GetItemText(item, 0).utf8_string());
  return names;
}

std::vector<std::string> SelectedNames() {
  std::vector<std::string> names;
  for (long item = List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = List()->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    names.push_back(List()->GetItemText(item, 0).utf8_string());
  return names;
}

// The buttons under the list, in the panel the list stands in.
wxButton* ListButton(const char* label) { return FindButton(List()->GetParent(), label); }

void ClickHeader(int column) {
  wxListEvent click(wxEVT_LIST_COL_CLICK, List()->GetId());
  click.SetEventObject(List());
  click.m_col = column;
  List()->GetEventHandler()->ProcessEvent(click);
}

class RecordingsTest : public WindowTest {
protected:
  // log<n>.log naming one video part and one sensor file below /sdcard/VordaARApp/r<n>.
  void PutRecording(const std::string& n, const std::string& device, bool withFiles,
                    std::size_t frames = 3) {
    const std::string folder = "/sdcard/VordaARApp/r" + n;
    workspace.PutWorkFile("data/log" + n + ".log",
                          "VideoBlobFile " + folder + "/v" + n + ".blob\nSuppVideoDataFile " +
                              folder + "/v" + n + ".supp\nAccelerometerDataFile " + folder +
                              "/acc" + n + ".txt\n");
    // As the program's store names its folder: the book's lines are keyed by that spelling.
    const std::string data = "./data";
    Vorda::FileOrigins origins(data);
    if (!device.empty())
      origins.Note(data + "/log" + n + ".log", {device, "/sdcard/VordaARApp/log" + n + ".log",
                                                "log" + n + ".log", {}});
    if (withFiles) {
      std::vector<TimedFrame> timed;
      for (std::size_t i = 0; i < frames; ++i)
        timed.push_back({std::int64_t(i), std::int64_t(1000 + 500 * i), MakeJpeg(16, 16, int(i))});
      const VideoPart part = MakeVideoPart(timed);
      const std::pair<std::string, std::string> files[] = {
          {"v" + n + ".blob", part.blob}, {"v" + n + ".supp", part.supp}, {"acc" + n + ".txt", "a"}};
      for (const auto& [name, bytes] : files) {
        workspace.PutWorkFile("data/" + name, bytes);
        origins.Note(data + "/" + name, {device, folder + "/" + name, "log" + n + ".log", {}});
      }
    }
    ASSERT_TRUE(origins.Save());
  }
};

TEST_F(RecordingsTest, EveryRecordingIsARowWithItsDeviceFramesLengthAndState) {
  PutRecording("2", "R58M12345", true, 3);
  PutRecording("10", "R58M12345", false);
  PutRecording("1", "", true, 5);
  workspace.PutWorkFile("data/mpeg1.mpeg", "film");
  ListAnew();

  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(Shown(), (Rows{{"log1.log", "this computer", "5 frames", "2.0 s", "film"},
                           {"log2.log", "R58M12345", "3 frames", "1.0 s", "here"},
                           {"log10.log", "R58M12345", "no frames", "", "on the device"}}));
  // A file cut short after it arrived is no longer counted once the records are listed anew.
  workspace.PutWorkFile("data/acc2.txt", "");
  ListAnew();
  EXPECT_EQ(Shown().at(1).at(4), "here 2 of 3 files");
}

// What a job made shows once it has ended, without the records being listed anew.
TEST_F(RecordingsTest, ARowFollowsWhatAJobMade) {
  PutRecording("2", "R58M12345", true, 3);
  ListAnew();
  ASSERT_EQ(Shown().at(0).at(4), "here");
  Choose(RecordChooser(), "log2.log");
  const std::uint64_t before = Recordings().RowsShown();
  Press(FindButton(MainPanel(), "Merge Current Record Data"));
  ASSERT_TRUE(PumpEventsUntil([before] {
    return Recordings().RowsShown() > before && Shown().at(0).at(4) == "merged";
  }));
  EXPECT_EQ(Shown().at(0), (std::vector<std::string>{"log2.log", "R58M12345", "3 frames", "1.0 s",
                                                     "merged"}));
}

TEST_F(RecordingsTest, AHeaderClickSortsByItsColumnAndASecondReverses) {
  PutRecording("1", "B", true, 5);
  PutRecording("2", "A", true, 2);
  PutRecording("10", "C", false);
  ListAnew();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log1.log", "log2.log", "log10.log"}));
  ClickHeader(2);  // Frames
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log10.log", "log2.log", "log1.log"}));
  ClickHeader(2);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log1.log", "log2.log", "log10.log"}));
  ClickHeader(1);  // Device
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log2.log", "log1.log", "log10.log"}));
  ClickHeader(0);
  ClickHeader(0);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log10.log", "log2.log", "log1.log"}));
  // The order stays when the rows come anew.
  ListAnew();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log10.log", "log2.log", "log1.log"}));
}

TEST_F(RecordingsTest, ARecordChosenInTheChooserIsTheRowSelectedAndKeepsItWhenSorted) {
  for (const char* n : {"1", "2", "10"}) PutRecording(n, "A", false);
  ListAnew();
  Choose(RecordChooser(), "log10.log");
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"log10.log"}));
  ClickHeader(0);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"log10.log", "log2.log", "log1.log"}));
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"log10.log"}));
  Choose(RecordChooser(), "log1.log");
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"log1.log"}));
}

TEST_F(RecordingsTest, ARowSelectedChoosesItsRecordAsTheChooserWould) {
  for (const char* n : {"1", "2", "10"}) PutRecording(n, "A", false);
  ListAnew();
  List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ASSERT_TRUE(PumpEventsUntil([] { return WindowConfigurator().CurrentRecordFile() == "log10.log"; }));
  EXPECT_EQ(RecordChooser()->GetValue(), "log10.log");
  EXPECT_TRUE(FindButton(MainPanel(), "Obtain Current Record Data")->IsEnabled());
  // Two rows selected choose neither: the chosen record stays.
  List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_EQ(WindowConfigurator().CurrentRecordFile(), "log10.log");
}

// However wide the list stands, its columns fill it without a sideways scroll: the State
// column takes what is left over, and where the list is narrow the device's name gives way.
TEST_F(RecordingsTest, TheColumnsFillTheListWithoutScrollingSideways) {
  PutRecording("1", "R58M12345", true);
  ListAnew();
  const int device = static_cast<int>(Vorda::RecordingColumn::Device);
  const int state = static_cast<int>(Vorda::RecordingColumn::Stage);
  const auto columnsWidth = [] {
    int sum = 0;
    for (int column = 0; column < List()->GetColumnCount(); ++column)
      sum += List()->GetColumnWidth(column);
    return sum;
  };
  for (const int width : {1000, 640, 600}) {
    SCOPED_TRACE(width);
    List()->SetSize(wxSize(width, 200));
    EXPECT_TRUE(PumpEventsUntil(
        [&] { return columnsWidth() == List()->GetClientSize().GetWidth(); }))
        << columnsWidth() << " for " << List()->GetClientSize().GetWidth();
    EXPECT_GE(List()->GetColumnWidth(state), List()->FromDIP(210));
    EXPECT_LE(List()->GetColumnWidth(device), List()->FromDIP(248));
    EXPECT_GE(List()->GetColumnWidth(device), List()->FromDIP(120));
  }
  List()->GetParent()->Layout();
}

TEST_F(RecordingsTest, AssistiveTechnologyReadsItAsATableNamedRecordings) {
  AtkObject* list = gtk_widget_get_accessible(List()->GetHandle());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_TABLE) << atk_role_get_name(atk_object_get_role(list));
  EXPECT_STREQ(atk_object_get_name(list), "Recordings");
}

TEST_F(RecordingsTest, FiveThousandRecordingsAreListed) {
  for (int n = 1; n <= 5000; ++n)
    workspace.PutWorkFile("data/log" + std::to_string(n) + ".log",
                          "AccelerometerDataFile /sdcard/VordaARApp/r/acc" + std::to_string(n) +
                              ".txt\n");
  ListAnew();
  ASSERT_EQ(List()->GetItemCount(), 5000);
  EXPECT_EQ(List()->GetItemText(0, 0), "log1.log");
  EXPECT_EQ(List()->GetItemText(9, 0), "log10.log");
  EXPECT_EQ(List()->GetItemText(4999, 0), "log5000.log");
  EXPECT_EQ(List()->GetItemText(4999, 4), "on the device");
}

// Only what is not here whole is fetched, every recording's files in one adb run.
TEST_F(RecordingsTest, ObtainSelectedFetchesTheMissingFilesOfEveryRecordingInOneRun) {
  PutRecording("1", "", true);
  PutRecording("2", "", false);
  std::filesystem::remove(workspace.WorkPath("data/acc1.txt"));
  for (const char* file : {"r1/v1.blob", "r1/v1.supp", "r1/acc1.txt", "r2/v2.blob", "r2/v2.supp",
                           "r2/acc2.txt"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/") + file, std::string("d-") + file);
  ListAnew();
  List()->SelectOnly({"log1.log", "log2.log"});
  wxTEST_DIALOG(Press(ListButton("Obtain Selected")),
                ExpectInformation("All data of 2 recordings obtained"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{{"pull", "/sdcard/VordaARApp/r1/acc1.txt",
                                   "/sdcard/VordaARApp/r2/v2.blob", "/sdcard/VordaARApp/r2/v2.supp",
                                   "/sdcard/VordaARApp/r2/acc2.txt", "./data"}}));
  ASSERT_TRUE(PumpEventsUntil([] { return Shown().size() == 2 && Shown().at(1).at(4) == "here"; }));
  EXPECT_EQ(Shown().at(0).at(4), "here");
}

// A file in the data folder that is another record's is replaced only after a question that
// names it with its recording; No fetches nothing, Yes fetches it with the missing ones.
TEST_F(RecordingsTest, ObtainSelectedAsksBeforeItReplacesAnotherRecordsFile) {
  PutRecording("1", "", false);
  PutRecording("2", "", true);
  {
    Vorda::FileOrigins origins("./data");
    origins.Note("./data/v2.blob", {"", "/sdcard/VordaARApp/r9/v2.blob", "log9.log", {}});
    ASSERT_TRUE(origins.Save());
  }
  for (const char* file : {"r1/v1.blob", "r1/v1.supp", "r1/acc1.txt", "r2/v2.blob"})
    workspace.PutDeviceFile(std::string("/sdcard/VordaARApp/") + file, std::string("d-") + file);
  const std::string before = ReadWholeFile(workspace.WorkPath("data/v2.blob"));
  ListAnew();
  List()->SelectOnly({"log1.log", "log2.log"});
  const std::string question =
      "Obtaining the selected recordings replaces files of other records in the data folder:\n"
      "log2.log: v2.blob came from /sdcard/VordaARApp/r9/v2.blob (record log9.log)\n\n"
      "Replace them?";
  wxTEST_DIALOG(Press(ListButton("Obtain Selected")), ExpectQuestion(question, wxID_NO));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/v2.blob")), before);
  EXPECT_FALSE(std::filesystem::exists(workspace.WorkPath("data/v1.blob")));

  wxTEST_DIALOG(Press(ListButton("Obtain Selected")), ExpectQuestion(question, wxID_YES),
                ExpectInformation("All data of 2 recordings obtained"));
  EXPECT_EQ(workspace.AdbCalls(),
            (std::vector<AdbCall>{{"pull", "/sdcard/VordaARApp/r1/v1.blob",
                                   "/sdcard/VordaARApp/r1/v1.supp", "/sdcard/VordaARApp/r1/acc1.txt",
                                   "/sdcard/VordaARApp/r2/v2.blob", "./data"}}));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/v2.blob")), "d-r2/v2.blob");
  EXPECT_EQ(Vorda::RecordStore("./data").StateOf(Vorda::RecordStore("./data").File("v2.blob"), {},
                                                 {"/sdcard/VordaARApp/r2/v2.blob"}),
            Vorda::FileState::Own);
}

// A second press cancels the pull, of the selected recordings as of the chosen record: the box
// says it was cancelled and nothing more (no "obtained"), and a file that was here stays.
TEST_F(RecordingsTest, ASecondPressCancelsObtainAndNothingIsToldAsObtained) {
  PutRecording("1", "", true);
  PutRecording("2", "", false);
  std::filesystem::remove(workspace.WorkPath("data/acc1.txt"));
  const std::string blob = ReadWholeFile(workspace.WorkPath("data/v1.blob"));
  workspace.Hang({"pull", "/sdcard/VordaARApp/r1/acc1.txt", "/sdcard/VordaARApp/r2/v2.blob",
                  "/sdcard/VordaARApp/r2/v2.supp", "/sdcard/VordaARApp/r2/acc2.txt", "./data"});
  // "Obtain Current Record Data" fetches every file of the record.
  workspace.Hang({"pull", "/sdcard/VordaARApp/r1/v1.blob", "/sdcard/VordaARApp/r1/v1.supp",
                  "/sdcard/VordaARApp/r1/acc1.txt", "./data"});
  ListAnew();
  const struct {
    const char* button;
    std::vector<std::string> rows;
    const char* cancelled;
    bool underTheList;
  } cases[] = {
      {"Obtain Selected", {"log1.log", "log2.log"},
       "Obtaining the selected recordings was cancelled.", true},
      {"Obtain Current Record Data", {"log1.log"}, "Obtaining the record data was cancelled.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    if (c.underTheList)
      List()->SelectOnly(c.rows);
    else
      Choose(RecordChooser(), c.rows.front());
    wxButton* obtain = c.underTheList ? ListButton(c.button) : FindButton(MainPanel(), c.button);
    ASSERT_NE(obtain, nullptr);
    obtain->UpdateWindowUI();
    // The call of the case before has left its process id: this case's hangs under another.
    const std::optional<pid_t> before = workspace.HangingAdb();
    Click(obtain);
    ASSERT_TRUE(PumpEventsUntil([&] {
      const std::optional<pid_t> hanging = workspace.HangingAdb();
      return hanging.has_value() && hanging != before;
    }));
    wxTEST_DIALOG(Press(obtain), ExpectInformation(c.cancelled));
    EXPECT_EQ(StatusLine(), c.cancelled);
    EXPECT_EQ(obtain->GetLabel(), c.button);
    EXPECT_EQ(ReadWholeFile(workspace.WorkPath("data/v1.blob")), blob);
    EXPECT_FALSE(std::filesystem::exists(workspace.WorkPath("data/acc1.txt")));
    EXPECT_FALSE(std::filesystem::exists(workspace.WorkPath("data/v2.blob")));
  }
  ASSERT_TRUE(PumpEventsUntil([] { return Shown().size() == 2; }));
  EXPECT_EQ(Shown().at(0).at(4), "here 2 of 3 files");
  EXPECT_EQ(Shown().at(1).at(4), "on the device");
}

class FreeSelectedTest : public RecordingsTest {
protected:
  // log1 with its film checked and the device's sizes noted; log2 here whole but unchecked.
  void SetUp() override {
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    for (const char* n : {"1", "2"}) {
      PutRecording(n, "", true);
      for (const std::string& name : {"v" + std::string(n) + ".blob", "v" + std::string(n) + ".supp",
                                      "acc" + std::string(n) + ".txt"})
        workspace.PutDeviceFile("/sdcard/VordaARApp/r" + std::string(n) + "/" + name, "x");
      workspace.PutDeviceFile("/sdcard/VordaARApp/log" + std::string(n) + ".log", "x");
    }
    workspace.PutWorkFile("data/mpeg1.mpeg", "film");
    Vorda::RecordStore store("./data");
    std::vector<Vorda::ListedDeviceFile> sizes;
    for (const char* name : {"v1.blob", "v1.supp", "acc1.txt"})
      sizes.push_back({std::string("/sdcard/VordaARApp/r1/") + name,
                       std::filesystem::file_size(workspace.WorkPath(std::string("data/") + name))});
    ASSERT_TRUE(store.NoteDeviceListing("log1.log", {}, sizes));
    ASSERT_TRUE(store.NoteFilm("log1.log", {"./data/mpeg1.mpeg", 3, 3, 3, true, {}, {}}));
    ListAnew();
    List()->SelectOnly({"log1.log", "log2.log"});
  }

  bool OnDevice(const std::string& path) const {
    return std::filesystem::exists(workspace.DevicePath(path));
  }
};

const char kFreeQuestion[] =
    "Delete on the device every file of these recordings? Their films are checked and this "
    "computer holds each of their files whole:\nlog1.log\n\nThese stay on the device:\n"
    "log2.log: the film is not checked\nlog2.log: the device's sizes were never listed";

TEST_F(FreeSelectedTest, YesDeletesOnlyTheCheckedRecordingAndTheListSaysSo) {
  wxTEST_DIALOG(Press(ListButton("Free Selected on Device")),
                ExpectQuestion(kFreeQuestion, wxID_YES),
                ExpectInformation("1 recording freed on the device"));
  for (const char* path : {"r1/v1.blob", "r1/v1.supp", "r1/acc1.txt", "log1.log"})
    EXPECT_FALSE(OnDevice(std::string("/sdcard/VordaARApp/") + path)) << path;
  for (const char* path : {"r2/v2.blob", "r2/v2.supp", "r2/acc2.txt", "log2.log"})
    EXPECT_TRUE(OnDevice(std::string("/sdcard/VordaARApp/") + path)) << path;
  ASSERT_TRUE(PumpEventsUntil([] { return Shown().at(0).at(4) == "freed on the device"; }));
  EXPECT_EQ(Shown().at(1).at(4), "here");
}

TEST_F(FreeSelectedTest, NoRunsNothing) {
  wxTEST_DIALOG(Press(ListButton("Free Selected on Device")),
                ExpectQuestion(kFreeQuestion, wxID_NO));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_F(FreeSelectedTest, NothingFreeableIsAnErrorSayingWhyAndRunsNothing) {
  List()->SelectOnly({"log2.log"});
  wxTEST_DIALOG(Press(ListButton("Free Selected on Device")),
                ExpectError("None of the selected recordings may be deleted on the device:\n"
                            "log2.log: the film is not checked\n"
                            "log2.log: the device's sizes were never listed"));
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// While a batch works on a recording, its step is told alike on the button, in the status bar
// and in that recording's row; the row says its state from the store again once the job has
// ended. The stand-in ffmpeg holds the check of the second film until the test lets it go.
TEST_F(RecordingsTest, ARunningBatchShowsItsStepOnTheButtonInTheStatusBarAndInTheRow) {
  PutRecording("1", "", true);
  PutRecording("2", "", true);
  const std::filesystem::path gate = workspace.Root() / "gate";
  workspace.PutScriptTool("blob2bmp", "case \"$1\" in --yuv-size) echo 32x16; exit 0;; esac\n"
                                      "echo 'frame 30 of 30' >&2\necho 'streamed bytes'\n"
                                      "echo '30 frames streamed' >&2\n");
  workspace.PutScriptTool("ffmpeg",
                          "case \" $* \" in *' -progress '*)\n"
                          "  case \" $* \" in *mpeg2.mpeg*)\n"
                          "    echo frame=12\n"
                          "    while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done;;\n"
                          "  esac\n"
                          "  echo frame=30\n  echo progress=end\n  exit 0;;\n"
                          "esac\n"
                          "cat > /dev/null\n"
                          "for last in \"$@\"; do :; done\n"
                          "echo film > \"$last\"\n"
                          "echo 'frame=   30 fps=0.0 q=-1.0 Lsize=1kB' >&2\n");
  ListAnew();
  List()->SelectOnly({"log1.log", "log2.log"});
  wxButton* film = ListButton("Film Selected");
  film->UpdateWindowUI();

  Click(film);
  const std::string words = "Film 2 of 2, log2.log: Checking the film, 12 / 30 frames";
  ASSERT_TRUE(PumpEventsUntil([&] { return film->GetLabel() == words + ", press to cancel"; }))
      << film->GetLabel();
  EXPECT_EQ(StatusLine(), words);
  EXPECT_EQ(Shown().at(1).at(4), "checking 12 / 30");
  // The batch has moved on from log1.log: its row says what it has become meanwhile.
  EXPECT_TRUE(PumpEventsUntil([] { return Shown().at(0).at(4) == "film checked"; }))
      << "log1.log while the batch works on log2.log: " << Shown().at(0).at(4);
  EXPECT_EQ(Shown().at(1).at(4), "checking 12 / 30");

  wxTEST_DIALOG({
    WriteWholeFile(gate, "");
    WaitForJobs();
  }, ExpectInformation("The films of 2 recordings were made and checked"));
  EXPECT_EQ(StatusLine(), "2 films made");
  EXPECT_TRUE(PumpEventsUntil([] {
    return Shown().at(0).at(4) == "film checked" && Shown().at(1).at(4) == "film checked";
  })) << Shown().at(0).at(4) << " / " << Shown().at(1).at(4);
}

// A job on the chosen record tells its row too, as a stage of the job when it is one; after a
// cancel the row says the record's state again.
TEST_F(RecordingsTest, AJobOnTheChosenRecordShowsItsStepInItsRow) {
  PutRecording("3", "", false);
  PutRecording("4", "", false);
  const std::string folder = "/sdcard/VordaARApp/r3/";
  const struct {
    const char* button;
    AdbCall pull;
    std::string words;
    std::string row;
    std::string cancelled;
  } cases[] = {
      {"Obtain Current Record Data",
       {"pull", folder + "v3.blob", folder + "v3.supp", folder + "acc3.txt", "./data"},
       "Pulling 1 / 3 files, 0 KB", "fetching 1 / 3 files",
       "Obtaining the record data was cancelled."},
      {"Convert Record to MPEG", {"pull", folder + "v3.blob", folder + "v3.supp", "./data"},
       "Pulling 1 / 2 files, 0 KB", "filming: fetching 1 / 2 files",
       "Making the film was cancelled."},
  };
  ListAnew();
  Choose(RecordChooser(), "log3.log");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    workspace.Hang(c.pull);
    wxButton* button = FindButton(MainPanel(), c.button);
    Click(button);
    ASSERT_TRUE(PumpEventsUntil([&] { return workspace.HangingAdb().has_value(); }));
    ASSERT_TRUE(PumpEventsUntil([&] { return button->GetLabel() == c.words + ", press to cancel"; }))
        << button->GetLabel();
    EXPECT_EQ(StatusLine(), c.words);
    EXPECT_EQ(Shown().at(0).at(4), c.row);
    EXPECT_EQ(Shown().at(1).at(4), "on the device");

    wxTEST_DIALOG({
      Click(button);
      WaitForJobs();
    }, ExpectInformation(c.cancelled));
    EXPECT_EQ(Shown().at(0).at(4), "on the device");
    EXPECT_EQ(StatusLine(), c.cancelled);
  }
}

TEST_F(RecordingsTest, TheSelectionButtonsNeedARowSelected) {
  PutRecording("1", "", false);
  ListAnew();
  List()->SelectOnly({});
  for (const char* label : {"Obtain Selected", "Free Selected on Device"}) {
    wxButton* button = ListButton(label);
    button->UpdateWindowUI();
    EXPECT_FALSE(button->IsEnabled()) << label;
  }
  List()->SelectOnly({"log1.log"});
  for (const char* label : {"Obtain Selected", "Free Selected on Device"}) {
    wxButton* button = ListButton(label);
    button->UpdateWindowUI();
    EXPECT_TRUE(button->IsEnabled()) << label;
  }
}

}  // namespace
}  // namespace VordaTest
