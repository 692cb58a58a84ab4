// The program's questions shown for real (GTK's own message dialog) and answered the way an
// operator does: Escape, Enter, the close box, or a click on Yes. Every question stands before
// something being overwritten or deleted, so only Yes may go on.

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/operator_answer.h"
#include "support/temporary_folder.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

// Every file of a folder with its bytes and time stamp: what "untouched" means.
struct FileState {
  std::string bytes;
  fs::file_time_type stamp;
  bool operator==(const FileState&) const = default;
};
using FolderState = std::map<std::string, FileState>;

FolderState StateOf(const fs::path& folder) {
  FolderState state;
  for (const std::string& entry : ListTree(folder)) {
    if (entry.ends_with('/')) {
      state[entry] = {};
      continue;
    }
    state[entry] = {ReadWholeFile(folder / entry), fs::last_write_time(folder / entry)};
  }
  return state;
}

struct Question {
  const char* name;
  std::function<void(const FakeWorkspace&)> prepare;  // files and device so the question comes
  const char* button;
  const char* text;
};

void PrintTo(const Question& question, std::ostream* out) { *out << question.name; }

const char kRecordDescription[] =
    "VideoBlobFile /sdcard/VordaARApp/r1/v0.blob\nSuppVideoDataFile /sdcard/VordaARApp/r1/v0.supp\n";

const Question kQuestions[] = {
    {"CreateDefaultSettings",
     [](const FakeWorkspace& w) { w.PutWorkFile("Settings.lua", "-- edited by the operator\n"); },
     "Create Default Settings.lua", "Settings.lua already exist. Override?"},
    {"CreateDefaultCalibration",
     [](const FakeWorkspace& w) { w.PutWorkFile("Calibration.lua", "-- measured today\n"); },
     "Create Default Calibration.lua", "Calibration.lua already exist. Override?"},
    {"CopyCalibrationToDevice",
     [](const FakeWorkspace& w) {
       w.PutWorkFile("Calibration.lua", "-- this desk's\n");
       w.PutDeviceFile("/sdcard/VordaARApp/Calibration.lua", "-- the device's own\n");
     },
     "Copy Calibration.lua To Device", "Override calibration located on device?"},
    {"ObtainCalibrationFromDevice",
     [](const FakeWorkspace& w) {
       w.PutWorkFile("Calibration.lua", "-- this desk's\n");
       w.PutDeviceFile("/sdcard/VordaARApp/Calibration.lua", "-- the device's own\n");
     },
     "Obtain Calibration.lua From Device", "Calibration.lua already exist. Override?"},
    {"DeleteRecordFromDevice",
     [](const FakeWorkspace& w) {
       w.PutDeviceFile("/sdcard/VordaARApp/log1.log", kRecordDescription);
       w.PutDeviceFile("/sdcard/VordaARApp/r1/v0.blob", "blob");
       w.PutDeviceFile("/sdcard/VordaARApp/r1/v0.supp", "supp");
       w.PutWorkFile("data/log1.log", kRecordDescription);
     },
     "Delete Current Record And Data From Device",
     "Deleting log1.log from the device leaves these of its files nowhere, as this computer "
     "does not hold them whole:\nv0.blob is missing\nv0.supp is missing\n\n"
     "Delete them from the device all the same?"},
    {"DeleteFrameFolderThatHoldsMore",
     [](const FakeWorkspace& w) {
       w.PutWorkFile("imgs/imgs/img_00001.bmp", "BM");
       w.PutWorkFile("imgs/imgs/notes.txt", "the operator's\n");
     },
     "Delete directory with BMPs",
     "./imgs/imgs holds 1 file that is not a frame of img_%05d.bmp: notes.txt.\n\nDelete the "
     "folder with everything in it?"},
};

class QuestionKeysTest : public WindowTest, public ::testing::WithParamInterface<Question> {
protected:
  void SetUp() override {
    workspace.AnswerShell("echo $EXTERNAL_STORAGE", "/sdcard\n");
    GetParam().prepare(workspace);
    Press(FindButton(MainPanel(), "Update List"));
    if (fs::exists(workspace.WorkPath("data/log1.log"))) Choose(RecordChooser(), "log1.log");
    GiveMainWindowTheKeyboard();
  }

  FolderState Files() const { return StateOf(workspace.WorkPath()); }
  FolderState Device() const { return StateOf(workspace.DevicePath("/sdcard")); }

  // Presses the button and answers its question; returns the questions that were asked.
  std::vector<std::string> AskAndAnswer(Answer answer) {
    DialogsShownForReal shown;
    OperatorAnswer operatorAnswer(answer);
    Press(FindButton(MainPanel(), GetParam().button));
    return operatorAnswer.Asked();
  }
};

TEST_P(QuestionKeysTest, EscapeEnterAndTheCloseBoxTouchNothing) {
  const FolderState files = Files();
  const FolderState device = Device();
  for (const Answer answer : {Answer::Escape, Answer::Enter, Answer::CloseBox}) {
    SCOPED_TRACE(AnswerName(answer));
    EXPECT_EQ(AskAndAnswer(answer), std::vector<std::string>{GetParam().text});
    EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{}) << "no tool may run";
    EXPECT_TRUE(Files() == files) << "the working folder changed";
    EXPECT_TRUE(Device() == device) << "the device changed";
  }
}

// The same question, answered Yes by a click, goes on: the keys above were really taken.
TEST_P(QuestionKeysTest, AClickOnYesGoesOn) {
  const FolderState files = Files();
  const FolderState device = Device();
  EXPECT_EQ(AskAndAnswer(Answer::ClickYes), std::vector<std::string>{GetParam().text});
  EXPECT_FALSE(Files() == files && Device() == device) << "Yes changed nothing";
}

INSTANTIATE_TEST_SUITE_P(EveryQuestion, QuestionKeysTest, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<Question>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace VordaTest
