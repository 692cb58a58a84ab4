// Times the records list with many descriptions in ./data: the program's start-up (which
// lists the folder once before the main window is shown) and presses of "Update List".
// Run it from a working folder that holds the data folder; bench/run-records-list.sh
// prepares one. The real application object is started by hand, as the window tests do,
// so what is timed is the program's own code and not a copy of it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/odcombo.h>
#include <wx/window.h>

#include "bench_app.h"

namespace {

using VordaBench::Clock;
using VordaBench::MillisecondsSince;

constexpr double kStartupTargetMs = 1000.0;
constexpr double kUpdateTargetMs = 500.0;
constexpr const char* kDataFolder = "./data";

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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc) {
      presses = std::atoi(argv[++i]);
      if (presses < 1) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }

  double startupMs = 0.0;
  wxWindow* frame = VordaBench::StartApplication("records_list_bench", argv[0], startupMs);
  if (frame == nullptr) return 1;
  const double drainMs = VordaBench::DrainPendingEvents();

  int status = 0;
  wxButton* updateButton = VordaBench::FindButton(frame, "Update List");
  wxOwnerDrawnComboBox* chooser = VordaBench::FindChooser(frame);
  if (updateButton == nullptr || chooser == nullptr) {
    std::fprintf(stderr, "records_list_bench: no \"Update List\" button or record chooser\n");
    status = 1;
  } else {
    std::printf("startup: OnInit (window shown)        %8.2f ms  chooser items %u\n", startupMs,
                chooser->GetCount());
    std::printf("startup: first pending events after   %8.2f ms\n", drainMs);

    std::vector<double> pressMs;
    for (int i = 1; i <= presses; ++i) {
      pressMs.push_back(VordaBench::Press(updateButton));
      std::printf("update list: press %3d                 %8.2f ms  chooser items %u\n", i,
                  pressMs.back(), chooser->GetCount());
    }

    PrintBreakdown(frame);

    // Opening the list with every record in it, until the display has drawn it.
    const Clock::time_point openStart = Clock::now();
    chooser->Popup();
    wxYield();
    const double openMs = MillisecondsSince(openStart);
    chooser->Dismiss();
    wxYield();
    std::printf("open list: %u items                 %8.2f ms\n", chooser->GetCount(), openMs);

    const double median = VordaBench::Median(pressMs);
    const double worst = *std::max_element(pressMs.begin(), pressMs.end());
    std::printf("\nsummary: start-up (OnInit)   %8.2f ms  target < %.0f ms: %s\n", startupMs,
                kStartupTargetMs, Verdict(startupMs, kStartupTargetMs));
    std::printf("summary: Update List median  %8.2f ms  max %8.2f ms  (%d presses)  "
                "target < %.0f ms: %s\n",
                median, worst, presses, kUpdateTargetMs, Verdict(worst, kUpdateTargetMs));
    std::printf("summary: records listed      %u\n", chooser->GetCount());
  }

  VordaBench::StopApplication();
  return status;
}
