// The preview as the operator uses it: in the real main window, the slider moved to a random
// frame, timed until the picture box has painted that frame (decoded on the preview's worker,
// handed to the window's thread, scaled to the box and drawn). The preview's own benchmark
// (preview_bench) times the worker alone; this one adds what the window does on top.
//
// Run it from a working folder whose data/ holds the record's description and fetched video
// parts; bench/run-preview.sh --window prepares one.
//
//   preview_window_bench --record log1.log [--moves 200]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/odcombo.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include "bench_app.h"
#include "sections/frame_view.h"

namespace {

using VordaBench::Clock;
using VordaBench::MillisecondsSince;

constexpr const char* kBenchName = "preview_window_bench";
constexpr double kTargetMs = 50.0;
constexpr auto kGiveUp = std::chrono::seconds(10);

template <typename Control>
void Collect(wxWindow* window, std::vector<Control*>& found) {
  if (auto* control = dynamic_cast<Control*>(window)) found.push_back(control);
  for (wxWindow* child : window->GetChildren()) Collect(child, found);
}

template <typename Control>
Control* FindOne(wxWindow* top) {
  std::vector<Control*> found;
  Collect(top, found);
  return found.size() == 1 ? found.front() : nullptr;
}

// Lets the window's thread handle what is queued (the worker's hand-over, repaints) until
// `done` says so; false when it did not within kGiveUp.
template <typename Done>
bool PumpUntil(Done done) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > kGiveUp) return false;
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: %s --record NAME [--moves 200]\n", kBenchName);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  int moves = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
      record = argv[++i];
    } else if (std::strcmp(argv[i], "--moves") == 0 && i + 1 < argc) {
      moves = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (record.empty() || moves < 1) return Usage();

  double startupMs = 0.0;
  wxWindow* frame = VordaBench::StartApplication(kBenchName, argv[0], startupMs);
  if (frame == nullptr) return 1;
  VordaBench::DrainPendingEvents();

  int status = 0;
  wxOwnerDrawnComboBox* chooser = VordaBench::FindChooser(frame);
  wxSlider* slider = FindOne<wxSlider>(frame);
  Vorda::FrameView* picture = FindOne<Vorda::FrameView>(frame);
  const int index = chooser == nullptr ? wxNOT_FOUND : chooser->FindString(record, true);
  if (slider == nullptr || picture == nullptr || index == wxNOT_FOUND) {
    std::fprintf(stderr, "%s: no slider, picture or record %s in the window\n", kBenchName,
                 record.c_str());
    VordaBench::StopApplication();
    return 1;
  }

  // Every paint of the picture box is counted; the program's own painting still runs.
  int paints = 0;
  picture->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });

  chooser->SetSelection(index);
  wxCommandEvent choose(wxEVT_COMBOBOX, chooser->GetId());
  choose.SetEventObject(chooser);
  choose.SetInt(index);
  chooser->ProcessWindowEvent(choose);
  if (!PumpUntil([&] { return slider->GetMax() > 0 && picture->HasPicture(); })) {
    std::fprintf(stderr, "%s: %s showed no picture (%s)\n", kBenchName, record.c_str(),
                 picture->Text().c_str());
    VordaBench::StopApplication();
    return 1;
  }
  const int frames = slider->GetMax() + 1;
  const wxSize box = picture->GetClientSize();
  std::printf("%s: %d frames, picture box %dx%d, %d moves\n", record.c_str(), frames, box.x,
              box.y, moves);

  std::mt19937 random(17);
  std::uniform_int_distribution<int> position(0, frames - 1);
  std::vector<double> times;
  for (int move = 0; move < moves && status == 0; ++move) {
    int target = position(random);
    if (target == slider->GetValue()) target = (target + 1) % frames;
    // Whatever an earlier move left queued is handled first, so only this move's paint counts.
    PumpUntil([] { return !wxTheApp->Pending(); });
    const int paintsBefore = paints;
    const Clock::time_point start = Clock::now();
    slider->SetValue(target);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetEventObject(slider);
    moved.SetInt(target);
    slider->ProcessWindowEvent(moved);
    if (!PumpUntil([&] {
          picture->Update();  // a pending repaint is drawn now rather than at the next idle
          return paints > paintsBefore;
        })) {
      std::fprintf(stderr, "%s: frame %d was not painted within %lld s\n", kBenchName,
                   target + 1, static_cast<long long>(kGiveUp.count()));
      status = 1;
      break;
    }
    times.push_back(MillisecondsSince(start));
    if (!picture->HasPicture()) {
      std::fprintf(stderr, "%s: frame %d: %s\n", kBenchName, target + 1, picture->Text().c_str());
      status = 1;
    }
  }

  if (!times.empty()) {
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("slider move to painted picture: median %.1f ms, worst %.1f ms, best %.1f ms "
                "(%zu moves); target < %.0f ms: %s\n",
                VordaBench::Median(times), worst, *std::min_element(times.begin(), times.end()),
                times.size(), kTargetMs, worst < kTargetMs ? "met" : "missed");
  }
  VordaBench::StopApplication();
  return status;
}
