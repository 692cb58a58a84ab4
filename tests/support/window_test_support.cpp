#include "support/window_test_support.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <wx/app.h>
#include <wx/scrolwin.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/configurator_app.h"
#include "sections/background_jobs.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"

namespace VordaTest {

namespace {

// Takes the names in list order and clears the bits of each match, so a combined mask must stand
// ahead of its parts: with wxYES_NO first, both bits are used up and wxYES and wxNO are not named
// again. A mask of 0 would match every value.
std::string JoinNames(long bits, std::initializer_list<std::pair<long, const char*>> names) {
  std::string joined;
  for (const auto& [mask, name] : names) {
    if ((bits & mask) == mask) {
      if (!joined.empty()) joined += '|';
      joined += name;
      bits &= ~mask;
    }
  }
  // Bits without a name are kept as hex, so two different values do not print alike; OnInvoked
  // relies on this when it compares styles by their names.
  if (bits != 0) {
    if (!joined.empty()) joined += '|';
    joined += wxString::Format("0x%lx", bits).utf8_string();
  }
  return joined.empty() ? "0" : joined;
}

// The icon a box with this style shows; the same choice wxMessageDialog makes.
long ShownIcon(long style) {
  // When a style carries several icon bits, the first one in this list wins.
  for (const long icon : {wxICON_NONE, wxICON_ERROR, wxICON_WARNING, wxICON_QUESTION, wxICON_INFORMATION}) {
    if (style & icon) return icon;
  }
  // Without an icon bit the buttons decide: wxYES_NO gives the question icon, a plain wxOK the
  // information icon.
  return (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
}

// The buttons a box with this style shows: OK whenever it does not ask Yes/No.
long ShownButtons(long style) {
  // wxICON_ERROR alone yields wxOK, and wxYES_NO | wxCANCEL yields both; a wxOK given beside
  // wxYES_NO is dropped.
  const long answers = (style & wxYES_NO) ? (style & wxYES_NO) : wxOK;
  return answers | (style & (wxCANCEL | wxHELP));
}

// Names the nearest class that declares wx's own type information, so a subclass without that
// macro appears under its base's name.
std::string ClassName(const wxObject* object) {
  return object ? wxString(object->GetClassInfo()->GetClassName()).utf8_string() : "?";
}

// OnInvoked compares these two groups by what the box ends up showing; style bits outside them
// only have to be present.
constexpr long kIconBits = wxICON_MASK;
constexpr long kButtonBits = wxYES_NO | wxOK | wxCANCEL | wxHELP;

}  // namespace

void FailTestOnAssert(const wxString& file, int line, const wxString& function,
                      const wxString& condition, const wxString& message) {
  const std::string where = file.utf8_string();
  // wxFAIL_MSG, which wxTEST_DIALOG reports with, has no condition worth showing.
  const bool hasCondition = condition != "\"Assert failure\"";
  // Reported at the place of the wx assertion rather than here. The failure is not fatal, so the
  // program runs on after the handler returns.
  ADD_FAILURE_AT(where.c_str(), line)
      << "wx assertion in " << function.utf8_string() << ": " << message.utf8_string()
      << (hasCondition ? " (" + condition.utf8_string() + ")" : std::string());
}

int UnexpectedDialogs::Enter(wxDialog* dialog) {
  // wxID_NONE tells wx to go on and show the dialog; another value becomes ShowModal's result
  // without the dialog appearing.
  if (DialogsShownForReal::Active()) return wxID_NONE;
  if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
    const long style = box->GetMessageDialogStyle();
    ADD_FAILURE() << "unexpected message box \"" << box->GetMessage().utf8_string() << "\" ("
                  << MessageStyleNames(style) << ")";
    return (style & wxYES_NO) ? wxID_NO : wxID_OK;
  }
  ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"";
  return wxID_CANCEL;
}

// Leaves m_matches empty, which makes OnInvoked compare the text exactly.
ExpectMessage::ExpectMessage(const wxString& text, long style, int answer)
    : m_text(text), m_style(style), m_answer(answer) {}

ExpectMessage::ExpectMessage(const wxString& description,
                             std::function<bool(const std::string&)> matches, long style,
                             int answer)
    : m_text(description), m_matches(std::move(matches)), m_style(style), m_answer(answer) {}

// Uses EXPECT rather than ASSERT checks, so one wrong box reports all its differences and still
// gets its answer, which lets the code that opened it carry on.
int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const {
  const long style = dialog->GetMessageDialogStyle();
  if (m_matches)
    EXPECT_TRUE(m_matches(dialog->GetMessage().utf8_string()))
        << "the box says \"" << dialog->GetMessage().utf8_string() << "\", expected "
        << m_text.utf8_string();
  else
    EXPECT_EQ(dialog->GetMessage().utf8_string(), m_text.utf8_string());
  EXPECT_EQ(dialog->GetTitle().utf8_string(), "Message");
  // Both styles go through ShownIcon first, so an expected wxICON_ERROR also fits a box made with
  // wxOK | wxICON_ERROR | wxCENTRE.
  EXPECT_EQ(MessageStyleNames(ShownIcon(style)), MessageStyleNames(ShownIcon(m_style)))
      << "icon of the box \"" << m_text.utf8_string() << "\"";
  EXPECT_EQ(MessageStyleNames(ShownButtons(style)), MessageStyleNames(ShownButtons(m_style)))
      << "buttons of the box \"" << m_text.utf8_string() << "\"";
  // For a question this leaves wxNO_DEFAULT, which the box must then have. Extra bits of the box,
  // such as wxCENTRE, are not reported.
  const long otherBits = m_style & ~(kIconBits | kButtonBits);
  EXPECT_EQ(MessageStyleNames(style & otherBits), MessageStyleNames(otherBits))
      << "style of the box \"" << m_text.utf8_string() << "\"";
  return m_answer;
}

wxString ExpectMessage::GetDefaultDescription() const {
  return wxString::Format("message box \"%s\"", m_text);
}

ExpectMessage ExpectError(const wxString& text) { return ExpectMessage(text, wxICON_ERROR, wxID_OK); }

ExpectMessage ExpectDeleteOfFilesNotHere(const std::string& record, int answer) {
  const std::string start =
      "Deleting " + record + " from the device leaves these of its files nowhere, as this "
      "computer does not hold them whole:\n";
  const std::string end = "\n\nDelete them from the device all the same?";
  return ExpectMessage(
      wxString::FromUTF8(start + "…" + end),
      [start, end](const std::string& text) {
        return text.size() > start.size() + end.size() && text.starts_with(start) &&
               text.ends_with(end);
      },
      wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, answer);
}

std::string DeleteQuestionNaming(const std::string& record, const std::vector<std::string>& files) {
  std::string text = "Deleting " + record +
                     " from the device leaves these of its files nowhere, as this computer does "
                     "not hold them whole:";
  for (const std::string& file : files) text += "\n" + file;
  return text + "\n\nDelete them from the device all the same?";
}

// The lambda holds copies of start and pieces, since it runs only when the box comes. With no
// pieces it accepts no text.
ExpectMessage ExpectErrorHolding(const std::string& start, const std::vector<std::string>& pieces) {
  std::string description = "\"" + start + "...\" holding one of:";
  for (const std::string& piece : pieces) description += " \"" + piece + "\"";
  return ExpectMessage(
      wxString::FromUTF8(description),
      [start, pieces](const std::string& text) {
        if (!text.starts_with(start)) return false;
        // The search begins behind start, so a piece that occurs only within the opening words
        // does not count.
        return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
          return text.find(piece, start.size()) != std::string::npos;
        });
      },
      wxICON_ERROR, wxID_OK);
}

ExpectMessage ExpectInformation(const wxString& text) {
  return ExpectMessage(text, wxICON_INFORMATION, wxID_OK);
}

// The wait happens inside the text check, which the modal hook calls while the program is still in
// ShowModal. A wrong text returns at once and leaves seen untouched. A right text passes even if
// shown never holds, so the test has to check seen itself, and seen must outlive the expectation.
ExpectMessage ExpectInformationOver(const wxString& text, std::function<bool()> shown,
                                    bool& seen) {
  return ExpectMessage(
      text,
      [expected = text.utf8_string(), shown = std::move(shown), &seen](const std::string& actual) {
        if (actual != expected) return false;
        seen = PumpEventsUntil(shown);
        return true;
      },
      wxICON_INFORMATION, wxID_OK);
}

// wxNO_DEFAULT is part of the expected style, so a question whose default is Yes fails.
ExpectMessage ExpectQuestion(const wxString& text, int answer) {
  return ExpectMessage(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, answer);
}

std::string MessageStyleNames(long style) {
  return JoinNames(style, {{wxYES_NO, "wxYES_NO"},
                           {wxYES, "wxYES"},
                           {wxNO, "wxNO"},
                           {wxOK, "wxOK"},
                           {wxCANCEL, "wxCANCEL"},
                           {wxNO_DEFAULT, "wxNO_DEFAULT"},
                           {wxHELP, "wxHELP"},
                           {wxICON_NONE, "wxICON_NONE"},
                           {wxICON_ERROR, "wxICON_ERROR"},
                           {wxICON_WARNING, "wxICON_WARNING"},
                           {wxICON_QUESTION, "wxICON_QUESTION"},
                           {wxICON_INFORMATION, "wxICON_INFORMATION"},
                           {wxICON_AUTH_NEEDED, "wxICON_AUTH_NEEDED"},
                           {wxCENTRE, "wxCENTRE"},
                           {wxSTAY_ON_TOP, "wxSTAY_ON_TOP"}});
}

// Tries 2000 times with 5 ms between, about ten seconds plus the time the handlers take. Only
// events queued in wx are run; a condition that waits for a key press or a focus change needs
// YieldUntil.
bool PumpEventsUntil(const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    wxMilliSleep(5);
  }
  return false;
}

bool YieldUntil(const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    wxYield();
    if (done()) return true;
    wxMilliSleep(5);
  }
  return false;
}

// Aims at the middle of the frame, 5 pixels below its top: a frame at x 100 and 800 wide gets the
// pointer at x 500. The wait accepts focus on any window of the program and ends without a failure
// after two seconds.
void GiveMainWindowTheKeyboard() {
  wxFrame* frame = MainFrame();
  frame->Raise();
  const wxRect area = frame->GetScreenRect();
  wxUIActionSimulator().MouseMove(area.x + area.width / 2, area.y + 5);
  YieldUntil([] { return wxWindow::FindFocus() != nullptr; });
}

// A missing panel also ends here as "0 device choosers", since FindAll gives an empty list for
// nullptr.
wxChoice* DeviceChooser() {
  const std::vector<wxChoice*> choosers = FindAll<wxChoice>(MainPanel());
  if (choosers.size() != 1) {
    ADD_FAILURE() << "the main window holds " << choosers.size() << " device choosers, not one";
    return nullptr;
  }
  return choosers.front();
}

std::vector<std::string> DeviceItems() {
  std::vector<std::string> items;
  if (wxChoice* chooser = DeviceChooser())
    for (const wxString& item : chooser->GetStrings()) items.push_back(item.utf8_string());
  return items;
}

void PickDevice(const std::string& item) {
  wxChoice* chooser = DeviceChooser();
  if (chooser == nullptr) return;
  const int index = chooser->FindString(wxString::FromUTF8(item), true);
  if (index == wxNOT_FOUND) {
    ADD_FAILURE() << "the device chooser has no item \"" << item << "\"";
    return;
  }
  // SetSelection sends no event, so the event follows by hand. The selection comes first, so that
  // a handler reading the chooser finds the new item.
  chooser->SetSelection(index);
  wxCommandEvent event(wxEVT_CHOICE, chooser->GetId());
  event.SetEventObject(chooser);
  event.SetInt(index);
  chooser->ProcessWindowEvent(event);
}

// Works as PickDevice does, but with the combo box's own event type; the text must match in case
// too.
void Choose(wxOwnerDrawnComboBox* chooser, const wxString& item) {
  if (chooser == nullptr) {
    ADD_FAILURE() << "no chooser";
    return;
  }
  const int index = chooser->FindString(item, true);
  if (index == wxNOT_FOUND) {
    ADD_FAILURE() << "the chooser has no item \"" << item.utf8_string() << "\"";
    return;
  }
  chooser->SetSelection(index);
  wxCommandEvent event(wxEVT_COMBOBOX, chooser->GetId());
  event.SetEventObject(chooser);
  event.SetInt(index);
  chooser->ProcessWindowEvent(event);
}

// Requires wxTheApp to be the program's own application object, as static_cast does not check it.
Vorda::vrcConfiguratorBase& WindowConfigurator() {
  return static_cast<Vorda::VordaARAppConfiguratorApp*>(wxTheApp)->Configurator();
}

Vorda::DeviceLine& WindowDeviceLine() { return WindowConfigurator().Sections().deviceLine; }

namespace {
// Shared by all tests of the run and not reset between them, so a job one test leaves running
// still counts in the next.
int jobsRunning = 0;
bool followingJobs = false;
}  // namespace

// The flag keeps the handlers from being bound twice, which would count each job double. Before
// the application exists nothing is bound and the flag stays false, so a later call can still do
// it.
void FollowJobs() {
  if (followingJobs || wxTheApp == nullptr) return;
  followingJobs = true;
  wxTheApp->Bind(Vorda::EVT_JOB_STARTED, [](wxCommandEvent& event) {
    ++jobsRunning;
    // Skip passes the event on to the application's other handlers; without it, counting would
    // swallow the event.
    event.Skip();
  });
  wxTheApp->Bind(Vorda::EVT_JOB_ENDED, [](wxCommandEvent& event) {
    --jobsRunning;
    event.Skip();
  });
}

int JobsRunning() {
  FollowJobs();
  return jobsRunning;
}

void Press(wxButton* button) {
  Click(button);
  WaitForJobs();
}

// Queued events run before the count is read, so a start or end notice still in the queue is taken
// into account. 60000 rounds of 2 ms make the two minutes.
void WaitForJobs() {
  for (int attempt = 0; attempt < 60000; ++attempt) {
    wxTheApp->ProcessPendingEvents();
    if (JobsRunning() == 0) return;
    wxMilliSleep(2);
  }
  ADD_FAILURE() << "a job still runs after two minutes";
}

void Click(wxButton* button) {
  // Listening must begin before the event is sent: a job whose start was missed would take the
  // count to -1 at its end, and WaitForJobs looks for exactly 0.
  FollowJobs();
  if (button == nullptr) {
    ADD_FAILURE() << "no button to press";
    return;
  }
  // An event sent by hand reaches the handlers of a disabled button too, so the state is checked
  // here.
  if (!button->IsEnabled()) {
    ADD_FAILURE() << "button \"" << button->GetLabel().utf8_string() << "\" is disabled";
    return;
  }
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->ProcessWindowEvent(event);
}

// Compares the label as it was set, including any "&" that marks a mnemonic.
wxButton* FindButton(wxWindow* top, const wxString& label) {
  std::vector<wxButton*> matches;
  for (wxButton* button : FindAll<wxButton>(top)) {
    if (button->GetLabel() == label) matches.push_back(button);
  }
  if (matches.size() != 1) {
    ADD_FAILURE() << matches.size() << " buttons labelled \"" << label.utf8_string() << "\"";
    return nullptr;
  }
  return matches.front();
}

std::string StatusLine() {
  wxFrame* frame = MainFrame();
  wxStatusBar* bar = frame == nullptr ? nullptr : frame->GetStatusBar();
  if (bar == nullptr) {
    ADD_FAILURE() << "the main window has no status bar";
    return {};
  }
  return bar->GetStatusText().utf8_string();
}

// A top window that is missing and one that is not a wxFrame both give nullptr and a failure.
wxFrame* MainFrame() {
  auto* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
  if (frame == nullptr) ADD_FAILURE() << "the program has no main window";
  return frame;
}

namespace {

// The sizer under `sizer` (itself included) whose first item is the box of the application
// section.
wxSizer* SizerHoldingApplicationBox(wxSizer* sizer) {
  if (sizer == nullptr) return nullptr;
  const std::vector<SizerEntry> items = SizerItems(sizer);
  // Only static box sizers get a label from SizerItems, so a window labelled "Application" does
  // not match.
  if (!items.empty() && items[0].kind == SizerItemKind::Sizer && items[0].label == "Application")
    return sizer;
  // Goes depth first; windows and spacers carry a null sizer, which ends the recursion at once.
  for (const SizerEntry& item : items)
    if (wxSizer* found = SizerHoldingApplicationBox(item.sizer)) return found;
  return nullptr;
}

}  // namespace

wxSizer* SectionsSizer() {
  wxPanel* panel = MainPanel();
  wxSizer* found = panel == nullptr ? nullptr : SizerHoldingApplicationBox(panel->GetSizer());
  if (found == nullptr) ADD_FAILURE() << "no sizer holds the sections";
  return found;
}

wxPanel* MainPanel() {
  wxFrame* frame = MainFrame();
  if (frame == nullptr) return nullptr;
  std::vector<wxPanel*> panels;
  // Looks at direct children only, and a plain wxPanel that does not scroll is passed over.
  for (wxWindow* child : frame->GetChildren()) {
    if (auto* panel = dynamic_cast<wxScrolled<wxPanel>*>(child)) panels.push_back(panel);
  }
  if (panels.size() != 1) {
    ADD_FAILURE() << "the main window holds " << panels.size() << " scrolled panels, not one";
    return nullptr;
  }
  return panels.front();
}

wxOwnerDrawnComboBox* RecordChooser() {
  const std::vector<wxOwnerDrawnComboBox*> choosers = FindAll<wxOwnerDrawnComboBox>(MainPanel());
  if (choosers.size() != 1) {
    ADD_FAILURE() << "the main window holds " << choosers.size() << " record choosers, not one";
    return nullptr;
  }
  return choosers.front();
}

std::vector<std::string> SortedRecordItems() {
  std::vector<std::string> items;
  if (wxOwnerDrawnComboBox* chooser = RecordChooser())
    for (const wxString& item : chooser->GetStrings()) items.push_back(item.utf8_string());
  // Sorts by bytes, so "B" comes before "a"; expected lists must be in that order.
  std::sort(items.begin(), items.end());
  return items;
}

// Lists one level and does not enter nested sizers. The entries borrow the window and sizer
// pointers, so they are good only while the layout exists.
std::vector<SizerEntry> SizerItems(const wxSizer* sizer) {
  std::vector<SizerEntry> entries;
  if (sizer == nullptr) return entries;
  for (const wxSizerItem* item : sizer->GetChildren()) {
    SizerEntry entry;
    entry.flag = item->GetFlag();
    entry.proportion = item->GetProportion();
    entry.border = item->GetBorder();
    if (item->IsWindow()) {
      entry.kind = SizerItemKind::Window;
      entry.window = item->GetWindow();
      entry.label = entry.window->GetLabel();
    } else if (item->IsSizer()) {
      entry.kind = SizerItemKind::Sizer;
      entry.sizer = item->GetSizer();
      if (auto* boxSizer = dynamic_cast<wxStaticBoxSizer*>(entry.sizer)) {
        entry.label = boxSizer->GetStaticBox()->GetLabel();
      }
    } else {
      entry.kind = SizerItemKind::Spacer;
      entry.spacerSize = item->GetMinSize();  // GetSpacer() is the laid-out size
    }
    entries.push_back(entry);
  }
  return entries;
}

// wxALL stands first so that four set sides print as one name, while wxLEFT | wxRIGHT prints as
// two. Left and top alignment are 0 in wx and leave no trace; a flag of 0 prints "0".
std::string SizerFlagNames(int flag) {
  return JoinNames(flag, {{wxALL, "wxALL"},
                          {wxLEFT, "wxLEFT"},
                          {wxRIGHT, "wxRIGHT"},
                          {wxUP, "wxTOP"},
                          {wxDOWN, "wxBOTTOM"},
                          {wxEXPAND, "wxEXPAND"},
                          {wxSHAPED, "wxSHAPED"},
                          {wxFIXED_MINSIZE, "wxFIXED_MINSIZE"},
                          {wxRESERVE_SPACE_EVEN_IF_HIDDEN, "wxRESERVE_SPACE_EVEN_IF_HIDDEN"},
                          {wxALIGN_CENTER_HORIZONTAL, "wxALIGN_CENTER_HORIZONTAL"},
                          {wxALIGN_RIGHT, "wxALIGN_RIGHT"},
                          {wxALIGN_CENTER_VERTICAL, "wxALIGN_CENTER_VERTICAL"},
                          {wxALIGN_BOTTOM, "wxALIGN_BOTTOM"}});
}

// GoogleTest finds this by its argument's namespace, so it must stay in the one that holds
// SizerEntry. A line reads like: sizer wxStaticBoxSizer "Application" flag=wxALL|wxEXPAND
// proportion=0 border=5.
void PrintTo(const SizerEntry& entry, std::ostream* out) {
  switch (entry.kind) {
    case SizerItemKind::Window:
      *out << "window " << ClassName(entry.window);
      break;
    case SizerItemKind::Sizer:
      *out << "sizer " << ClassName(entry.sizer);
      break;
    case SizerItemKind::Spacer:
      *out << "spacer " << entry.spacerSize.x << "x" << entry.spacerSize.y;
      break;
  }
  if (!entry.label.empty()) *out << " \"" << entry.label.utf8_string() << "\"";
  *out << " flag=" << SizerFlagNames(entry.flag) << " proportion=" << entry.proportion
       << " border=" << entry.border;
}

}  // namespace VordaTest
