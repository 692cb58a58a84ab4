// Times the records list with many descriptions in ./data: the program's start-up (which
// lists the folder once before the main window is shown) and presses of "Update List".
// Run it from a working folder that holds the data folder; bench/run-records-list.sh
// prepares one. The real application object is started by hand, as the window tests do,
// so what is timed is the program's own code and not a copy of it.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/window.h>

#include "app/configurator_app.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStartupTargetMs = 1000.0;
constexpr double kUpdateTargetMs = 500.0;
constexpr const char* kDataFolder = "./data";

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename T>
void Collect(wxWindow* window, std::vector<T*>& found) {
  if (auto* match = dynamic_cast<T*>(window)) found.push_back(match);
  for (wxWindow* child : window->GetChildren()) Collect(child, found);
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

// Handles what start-up left queued for GTK (mapping and sizing the window), which happens
// before anyone sees it although OnInit has already returned.
double DrainPendingEvents() {
  const Clock::time_point start = Clock::now();
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessPendingEvents();
  return MillisecondsSince(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

const char* Verdict(double ms, double target) { return ms < target ? "met" : "MISSED"; }

// The two halves of a list update on their own, outside the program: reading the folder,
// and filling a chooser of the same kind with that many names.
void PrintBreakdown(wxWindow* parent) {
  wxArrayString paths;
  Clock::time_point start = Clock::now();
  {
    wxLogNull quiet;
    wxDir::GetAllFiles(kDataFolder, &paths, "*.log");
  }
  const double listMs = MillisecondsSince(start);

  auto* chooser = new wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, 0, nullptr, 0);
  chooser->Hide();
  wxArrayString names;
  names.reserve(paths.size());
  for (const wxString& path : paths) names.push_back(path.AfterLast('/'));
  start = Clock::now();
  chooser->Append(names);
  const double appendMs = MillisecondsSince(start);
  start = Clock::now();
  chooser->Clear();
  const double clearMs = MillisecondsSince(start);
  chooser->Destroy();

  std::printf("breakdown: wxDir::GetAllFiles %zu files  %8.2f ms\n", paths.size(), listMs);
  std::printf("breakdown: wxOwnerDrawnComboBox::Append %zu items  %8.2f ms\n", names.size(), appendMs);
  std::printf("breakdown: wxOwnerDrawnComboBox::Clear             %8.2f ms\n", clearMs);
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--presses N]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int presses = 20;
  std::vector<char*> wxArguments = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc) {
      presses = std::atoi(argv[++i]);
      if (presses < 1) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  int wxArgumentCount = static_cast<int>(wxArguments.size());
  wxArguments.push_back(nullptr);

  // Xvfb runs have no session bus for GTK's accessibility bridge to find.
  setenv("NO_AT_BRIDGE", "1", 0);

  wxApp::SetInstance(new Vorda::VordaARAppConfiguratorApp);
  if (!wxEntryStart(wxArgumentCount, wxArguments.data())) {
    std::fprintf(stderr, "records_list_bench: wx could not start (is there a display?)\n");
    return 1;
  }

  int status = 0;
  const Clock::time_point startupBegin = Clock::now();
  const bool started = wxTheApp->CallOnInit();
  const double startupMs = MillisecondsSince(startupBegin);
  if (!started) {
    std::fprintf(stderr, "records_list_bench: the program's start-up failed\n");
    wxEntryCleanup();
    return 1;
  }
  const double drainMs = DrainPendingEvents();

  wxWindow* frame = wxTheApp->GetTopWindow();
  wxButton* updateButton = frame != nullptr ? FindButton(frame, "Update List") : nullptr;
  wxOwnerDrawnComboBox* chooser = frame != nullptr ? FindChooser(frame) : nullptr;
  if (updateButton == nullptr || chooser == nullptr) {
    std::fprintf(stderr, "records_list_bench: no \"Update List\" button or record chooser\n");
    status = 1;
  } else {
    std::printf("startup: OnInit (window shown)        %8.2f ms  chooser items %u\n", startupMs,
                chooser->GetCount());
    std::printf("startup: first pending events after   %8.2f ms\n", drainMs);

    std::vector<double> pressMs;
    for (int i = 1; i <= presses; ++i) {
      wxCommandEvent event(wxEVT_BUTTON, updateButton->GetId());
      event.SetEventObject(updateButton);
      const Clock::time_point start = Clock::now();
      updateButton->ProcessWindowEvent(event);
      pressMs.push_back(MillisecondsSince(start));
      std::printf("update list: press %3d                 %8.2f ms  chooser items %u\n", i,
                  pressMs.back(), chooser->GetCount());
    }

    PrintBreakdown(frame);

    const double median = Median(pressMs);
    const double worst = *std::max_element(pressMs.begin(), pressMs.end());
    std::printf("\nsummary: start-up (OnInit)   %8.2f ms  target < %.0f ms: %s\n", startupMs,
                kStartupTargetMs, Verdict(startupMs, kStartupTargetMs));
    std::printf("summary: Update List median  %8.2f ms  max %8.2f ms  (%d presses)  "
                "target < %.0f ms: %s\n",
                median, worst, presses, kUpdateTargetMs, Verdict(worst, kUpdateTargetMs));
    std::printf("summary: records listed      %u\n", chooser->GetCount());
  }

  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
