#include "bench_app.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "app/configurator_app.h"
#include "sections/background_jobs.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"

namespace VordaBench {

namespace {

template <typename T>
void Collect(wxWindow* window, std::vector<T*>& found) {
  if (auto* match = dynamic_cast<T*>(window)) found.push_back(match);
  for (wxWindow* child : window->GetChildren()) Collect(child, found);
}

// A box shown for real would wait for a person that a benchmark run does not have. The
// answer is the cautious one, so that a question never leads to deleting anything.
class MessageAnswerer : public wxModalDialogHook {
public:
  int answered = 0;
  std::string lastText;

protected:
  int Enter(wxDialog* dialog) override {
    ++answered;
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box == nullptr) {
      lastText = "(a dialog that is not a message box)";
      return wxID_CANCEL;
    }
    lastText = box->GetMessage().ToStdString(wxConvUTF8);
    return (box->GetMessageDialogStyle() & wxYES_NO) != 0 ? wxID_NO : wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

MessageAnswerer messageAnswerer;

// wx keeps the argument vector it was started with for as long as it runs.
std::vector<char*> wxArguments;
std::string programName;

}  // namespace

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

wxWindow* StartApplication(const char* benchName, const char* program, double& startupMs) {
  // Xvfb runs have no session bus for GTK's accessibility bridge to find.
  setenv("NO_AT_BRIDGE", "1", 0);

  programName = program;
  wxArguments = {programName.data(), nullptr};
  int wxArgumentCount = 1;
  wxApp::SetInstance(new Vorda::VordaARAppConfiguratorApp);
  if (!wxEntryStart(wxArgumentCount, wxArguments.data())) {
    std::fprintf(stderr, "%s: wx could not start (is there a display?)\n", benchName);
    return nullptr;
  }
  messageAnswerer.Register();

  const Clock::time_point start = Clock::now();
  const bool started = wxTheApp->CallOnInit();
  startupMs = MillisecondsSince(start);
  wxWindow* frame = started ? wxTheApp->GetTopWindow() : nullptr;
  if (frame == nullptr) {
    std::fprintf(stderr, "%s: the program's start-up failed\n", benchName);
    messageAnswerer.Unregister();
    wxEntryCleanup();
  }
  return frame;
}

void StopApplication() {
  // No window closes here: its jobs and its device watcher are stopped as a close would.
  static_cast<Vorda::VordaARAppConfiguratorApp*>(wxTheApp)->Configurator().Sections().Stop();
  wxTheApp->OnExit();
  messageAnswerer.Unregister();
  wxEntryCleanup();
}

double DrainPendingEvents() {
  const Clock::time_point start = Clock::now();
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessPendingEvents();
  return MillisecondsSince(start);
}

wxButton* FindButton(wxWindow* top, const wxString& label) {
  std::vector<wxButton*> buttons;
  Collect(top, buttons);
  for (wxButton* button : buttons) {
    if (button->GetLabel() == label) return button;
  }
  return nullptr;
}

wxOwnerDrawnComboBox* FindChooser(wxWindow* top) {
  std::vector<wxOwnerDrawnComboBox*> choosers;
  Collect(top, choosers);
  return choosers.size() == 1 ? choosers.front() : nullptr;
}

// Jobs the window started and has not yet told the end of, counted from its job events.
int JobsRunning() {
  static int running = 0;
  static bool following = false;
  if (!following) {
    following = true;
    wxTheApp->Bind(Vorda::EVT_JOB_STARTED, [](wxCommandEvent& event) {
      ++running;
      event.Skip();
    });
    wxTheApp->Bind(Vorda::EVT_JOB_ENDED, [](wxCommandEvent& event) {
      --running;
      event.Skip();
    });
  }
  return running;
}

double Press(wxButton* button) {
  JobsRunning();
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  const Clock::time_point start = Clock::now();
  button->ProcessWindowEvent(event);
  // The press's work runs as a job; it is over when the job has ended and said what it found.
  while (JobsRunning() != 0) {
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(1);
  }
  return MillisecondsSince(start);
}

int MessagesAnswered() { return messageAnswerer.answered; }

std::string LastMessage() { return messageAnswerer.lastText; }

}  // namespace VordaBench
