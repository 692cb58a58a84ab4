#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/testing.h>

#include "sections/configurator.h"
#include "sections/device_line.h"
#include "support/fake_tools.h"

// Helpers for tests that drive the real main window: the program's message boxes are
// expected and answered instead of shown, buttons are pressed the way a click does, and
// every wx assertion is a test failure.

namespace VordaTest {

// What the program shows when the device does not say where its storage is, and the adb
// call that asks it.
inline const std::string kDeviceMessage =
    "Failed to obtain EXTERNAL_STORAGE variable.\n\nCheck whether the device is connected and "
    "try again";
inline const AdbCall kEchoStorage{"shell", "echo $EXTERNAL_STORAGE"};

// The workspace the program started in. Start-up must leave it as it was made: no tool run,
// no file or folder created.
const FakeWorkspace& StartupWorkspace();

// Arguments the window-test program adds to its own when it starts the application.
inline constexpr const char* kIgnoredArguments[] = {"--help", "--no-such-option", "file.txt"};

// Installed as wx's assert handler for the whole run, so that a wx assertion (and a box that
// a wxTEST_DIALOG expected but never came: "Expected ... was not shown.") fails the test.
void FailTestOnAssert(const wxString& file, int line, const wxString& function,
                      const wxString& condition, const wxString& message);

// A modal box that no wxTEST_DIALOG expects would be shown for real and wait for a person.
// Registered once for the whole run (wxTEST_DIALOG's hooks come later and are asked first):
// it fails the test and dismisses the box with the cautious answer (No for a question).
class UnexpectedDialogs : public wxModalDialogHook {
protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

// While one lives, UnexpectedDialogs lets boxes through to the display: for tests that answer
// the real box with real key presses (their own hook watches the box come).
class DialogsShownForReal {
public:
  DialogsShownForReal() { ++s_alive; }
  ~DialogsShownForReal() { --s_alive; }
  DialogsShownForReal(const DialogsShownForReal&) = delete;
  DialogsShownForReal& operator=(const DialogsShownForReal&) = delete;
  static bool Active() { return s_alive > 0; }

private:
  static inline int s_alive = 0;
};

// One expected message box of the program, for wxTEST_DIALOG:
//   wxTEST_DIALOG(Press(button), ExpectMessage("Done.", wxICON_INFORMATION));
// Checks the text exactly and the caption "Message". The icon and the buttons the box shows
// must be the ones the expected style shows (so an error box expected with wxICON_ERROR
// fails when the box asks Yes/No or shows another icon); any other expected style bits must
// be present. Answers with `answer` (wxID_OK, wxID_YES, wxID_NO...).
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
  ExpectMessage(const wxString& text, long style, int answer = wxID_OK);
  // A box whose text `matches` accepts; `description` stands for the text in reports.
  ExpectMessage(const wxString& description, std::function<bool(const std::string&)> matches,
                long style, int answer = wxID_OK);

protected:
  int OnInvoked(wxMessageDialog* dialog) const override;
  wxString GetDefaultDescription() const override;

private:
  wxString m_text;
  std::function<bool(const std::string&)> m_matches;
  long m_style;
  int m_answer;
};

// The program's three kinds of box. A question's default button is No.
ExpectMessage ExpectError(const wxString& text);
ExpectMessage ExpectInformation(const wxString& text);
ExpectMessage ExpectQuestion(const wxString& text, int answer);
// An information box over a window that comes to show what `shown` looks for while the box
// stands (the window's events run meanwhile, as under a real box); `seen` says whether it did.
ExpectMessage ExpectInformationOver(const wxString& text, std::function<bool()> shown,
                                    bool& seen);

// An error box that starts with `start` and holds one of `pieces` further on: for adb's words
// about a device that went away, which depend on how soon its server noticed.
ExpectMessage ExpectErrorHolding(const std::string& start, const std::vector<std::string>& pieces);

// The delete's question when files of `record` are not on this computer whole: it names the
// record and asks again, whatever files it lists.
ExpectMessage ExpectDeleteOfFilesNotHere(const std::string& record, int answer);
// The same question word for word, naming these files as it says of each ("cam1.csv is
// missing"): at most ten, as a box names them.
std::string DeleteQuestionNaming(const std::string& record, const std::vector<std::string>& files);

// Names of the message box style bits set in style, e.g. "wxYES_NO|wxICON_QUESTION".
std::string MessageStyleNames(long style);

// Sends the button's click event to the button itself, as a click does, then lets the window
// run (as its event loop would) until the job the press started has ended and told its
// outcome, so a wxTEST_DIALOG around the press sees its boxes. A disabled button cannot be
// clicked: pressing one fails the test and sends nothing.
void Press(wxButton* button);

// The same click, without waiting: for tests that watch a job while it runs.
void Click(wxButton* button);

// Lets the window run until no job is left; fails the test when one still runs after two
// minutes.
void WaitForJobs();

// Picks the item with this text in a chooser the way the operator does: the selection changes,
// then the chooser's selection event is sent. Fails the test when there is no such item.
void Choose(wxOwnerDrawnComboBox* chooser, const wxString& item);

// The device line's chooser, its items' texts in the order shown, and a pick of one item the
// way the operator makes it (the selection changes, then the chooser's event is sent). A pick
// of an item that is not there fails the test.
wxChoice* DeviceChooser();
std::vector<std::string> DeviceItems();
void PickDevice(const std::string& item);

// Handles the events queued for the GUI thread (as the event loop would) until done() holds;
// false when it still does not after several seconds.
bool PumpEventsUntil(const std::function<bool()>& done);

// The same, handling the display's events too (key presses, focus changes, mapping), for up
// to two seconds.
bool YieldUntil(const std::function<bool()>& done);

// Hands the display's keyboard to the main window. Without a window manager the display gives
// it to the window under the pointer, so the pointer moves onto the window's top edge.
void GiveMainWindowTheKeyboard();

// The control that held the keyboard focus once the window had been shown at start-up.
wxWindow* StartupFocus();

// The main window's size once start-up had shown it.
wxSize StartupSize();

// The one button labelled `label` in the window tree under top (top included). Fails the test
// and returns nullptr when there is none or more than one.
wxButton* FindButton(wxWindow* top, const wxString& label);

// Every window of type T under top (top included), in tree order: a window before its
// children, siblings in creation order (which is keyboard order).
template <class T>
std::vector<T*> FindAll(wxWindow* top) {
  std::vector<T*> found;
  if (top == nullptr) return found;
  if (T* window = dynamic_cast<T*>(top)) found.push_back(window);
  for (wxWindow* child : top->GetChildren()) {
    std::vector<T*> below = FindAll<T>(child);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

// The program's main window, and its scrolled panel that holds the sections. Fail the test
// when missing.
wxFrame* MainFrame();
// What the main window's status bar says (the last job's outcome); fails the test when the
// window has no status bar.
std::string StatusLine();
wxPanel* MainPanel();
// The sizer that holds the five sections, one under another, inside the panel's own sizer
// (which holds the preview too where it stands below them). Fails the test when there is none.
wxSizer* SectionsSizer();

// The records section's chooser, and its items' texts sorted (the list keeps the data folder's
// own order, which no test can rely on).
wxOwnerDrawnComboBox* RecordChooser();
std::vector<std::string> SortedRecordItems();

// One item of a sizer, for layout tests.
enum class SizerItemKind { Window, Sizer, Spacer };

struct SizerEntry {
  SizerItemKind kind = SizerItemKind::Spacer;
  wxWindow* window = nullptr;  // a Window item's window
  wxSizer* sizer = nullptr;    // a Sizer item's sizer
  wxString label;              // the window's label, or a wxStaticBoxSizer's box label
  int flag = 0;                // wxALL, wxEXPAND, wxALIGN_...
  int proportion = 0;
  int border = 0;
  wxSize spacerSize;           // a Spacer item's size

  bool operator==(const SizerEntry&) const = default;
};

// The items of sizer, in order.
std::vector<SizerEntry> SizerItems(const wxSizer* sizer);

// Names of the sizer flag bits set in flag, e.g. "wxALL|wxEXPAND".
std::string SizerFlagNames(int flag);

// Lets failure messages show a sizer item readably.
void PrintTo(const SizerEntry& entry, std::ostream* out);

// Base of every window test: a fresh workspace (and working folder) per test, so tests do not
// depend on each other's files, calls or order.
// The window's device watcher follows this test's adb (the fake one, knowing no device unless
// the test says otherwise) while the test runs.
class WindowTest : public ::testing::Test {
protected:
  WindowTest();
  // In a working folder of this name instead of the usual one.
  explicit WindowTest(const std::string& workFolderName);
  ~WindowTest() override;

  FakeWorkspace workspace;
};

// The configurator of the program's window, and its device line.
Vorda::vrcConfiguratorBase& WindowConfigurator();
Vorda::DeviceLine& WindowDeviceLine();

// Jobs started and not yet fully told, in the whole program, as the application hears of them;
// FollowJobs starts listening (Click and the window fixture do it, before any job starts).
void FollowJobs();
int JobsRunning();

}  // namespace VordaTest
