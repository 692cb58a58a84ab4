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
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "support/display_input.h"
#include "support/fake_tools.h"
#include "support/temporary_folder.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

enum class Answer { Escape, Enter, CloseBox, ClickYes };

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::Escape: return "Escape";
    case Answer::Enter: return "Enter";
    case Answer::CloseBox: return "CloseBox";
    case Answer::ClickYes: return "ClickYes";
  }
  return "?";
}

// Lets the next question through to the display and, once it is up and holds the keyboard,
// answers it as the operator would. Should the answer not close it, the box is closed with No
// after a while and the test fails, rather than waiting for a person.
class OperatorAnswer : public wxModalDialogHook, public wxTimer {
public:
  explicit OperatorAnswer(Answer answer) : m_answer(answer) { wxModalDialogHook::Register(); }
  ~OperatorAnswer() override { wxModalDialogHook::Unregister(); }

  const std::vector<std::string>& Asked() const { return m_asked; }

protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    m_asked.push_back(box != nullptr ? box->GetMessage().utf8_string() : "(not a message box)");
    m_dialog = dialog;
    m_ticks = 0;
    m_sent = false;
    Start(20);
    return wxID_NONE;  // shown for real
  }
  void Exit(wxDialog*) override {
    Stop();
    m_dialog = nullptr;
  }

  // Runs inside the box's own event loop.
  void Notify() override {
    if (m_dialog == nullptr) return;
    ++m_ticks;
    if (m_ticks > 500) {  // ten seconds: a person would have been left waiting
      ADD_FAILURE() << (m_sent ? "the question stayed up after " : "the question never took ")
                    << AnswerName(m_answer);
      Stop();
      AnswerNo(m_dialog);
      return;
    }
    if (m_sent) return;
    // The keyboard goes to the window under the pointer while no window manager hands it over.
    if (!HoldsTheKeyboard(m_dialog)) {
      HandTheKeyboardTo(m_dialog);
      return;
    }
    m_sent = true;
    switch (m_answer) {
      case Answer::Escape:
        m_input.Char(WXK_ESCAPE);
        break;
      case Answer::Enter:
        m_input.Char(WXK_RETURN);
        break;
      case Answer::CloseBox:
        RequestClose(m_dialog);
        break;
      case Answer::ClickYes: {
        const wxPoint yes = YesButtonCentre(m_dialog);
        if (yes.x < 0) {
          ADD_FAILURE() << "the question has no Yes button";
          break;
        }
        m_input.MouseMove(yes);
        m_input.MouseClick();
        break;
      }
    }
  }

private:
  Answer m_answer;
  wxDialog* m_dialog = nullptr;
  int m_ticks = 0;
  bool m_sent = false;
  std::vector<std::string> m_asked;
  wxUIActionSimulator m_input;
};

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
