// Times the box "Recordings" with many recordings in ./data: from a press of "Update List"
// until the list holds every row worked out on its worker, then sorted by each column, and
// the longest stretch in which the window's thread did not answer meanwhile. Run it from a
// working folder that holds the data folder; bench/run-recordings-list.sh prepares one.
//
// "Answering" is measured from outside the window's thread: every 10 ms a watcher thread
// queues a tiny call to it, stamped with the moment it was queued, and the window's thread
// notes how late it ran it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/listctrl.h>

#include "app/configurator_app.h"
#include "bench_app.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"
#include "sections/recordings_list.h"

namespace {

using VordaBench::Clock;
using VordaBench::MillisecondsSince;

constexpr double kFilledTargetMs = 500.0;
constexpr double kStallTargetMs = 250.0;

const char* Verdict(double ms, double target) { return ms < target ? "met" : "MISSED"; }

// How late the window's thread ran the calls queued to it while it lives.
class AnswerWatch {
public:
  AnswerWatch() : m_thread([this] { Run(); }) {}
  ~AnswerWatch() {
    m_stop = true;
    m_thread.join();
  }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // The longest wait since the last call, also of a call still waiting now.
  double TakeLongestMs() {
    std::lock_guard lock(m_mutex);
    double longest = m_longestMs;
    if (m_waiting) longest = std::max(longest, MillisecondsSince(m_queuedAt));
    m_longestMs = 0.0;
    return longest;
  }

private:
  void Run() {
    while (!m_stop) {
      {
        std::lock_guard lock(m_mutex);
        if (!m_waiting) {
          m_waiting = true;
          m_queuedAt = Clock::now();
          wxTheApp->CallAfter([this] {
            std::lock_guard inner(m_mutex);
            m_longestMs = std::max(m_longestMs, MillisecondsSince(m_queuedAt));
            m_waiting = false;
          });
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::mutex m_mutex;
  bool m_waiting = false;
  Clock::time_point m_queuedAt;
  double m_longestMs = 0.0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Runs the window's events until the recordings' rows came anew.
double UntilRowsShown(const Vorda::RecordingsSection& recordings, std::uint64_t before,
                      Clock::time_point start) {
  while (recordings.RowsShown() <= before) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return MillisecondsSince(start);
}

double ClickHeader(Vorda::RecordingsList* list, int column) {
  const Clock::time_point start = Clock::now();
  wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
  click.SetEventObject(list);
  click.m_col = column;
  list->GetEventHandler()->ProcessEvent(click);
  list->Update();
  return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  int presses = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--presses") == 0 && i + 1 < argc) {
      presses = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--presses N]\n", argv[0]);
      return 2;
    }
  }
  double startupMs = 0.0;
  wxWindow* frame = VordaBench::StartApplication("recordings_list_bench", argv[0], startupMs);
  if (frame == nullptr) return 1;
  Vorda::RecordingsSection& recordings =
      static_cast<Vorda::VordaARAppConfiguratorApp*>(wxTheApp)->Configurator().Sections().recordings;
  wxButton* update = VordaBench::FindButton(frame, "Update List");
  Vorda::RecordingsList* list = recordings.List();
  int status = 0;
  if (update == nullptr || list == nullptr) {
    std::fprintf(stderr, "recordings_list_bench: no \"Update List\" button or list\n");
    status = 1;
  } else {
    AnswerWatch watch;
    // Start-up asked for the rows already: they come without a press.
    const Clock::time_point shownAt = Clock::now();
    const double firstMs = UntilRowsShown(recordings, 0, shownAt);
    std::printf("start-up: rows after the window was shown %8.2f ms  rows %d  longest stall %8.2f ms\n",
                firstMs, list->GetItemCount(), watch.TakeLongestMs());
    std::vector<double> filled;
    std::vector<double> stalls;
    for (int press = 1; press <= presses; ++press) {
      const std::uint64_t before = recordings.RowsShown();
      const Clock::time_point start = Clock::now();
      const double pressMs = VordaBench::Press(update);
      const double fillMs = UntilRowsShown(recordings, before, start);
      const double sortMs = ClickHeader(list, press % 5);
      filled.push_back(fillMs + sortMs);
      stalls.push_back(watch.TakeLongestMs());
      std::printf("update list: press %d  press %7.2f ms  filled %8.2f ms  sorted by column %d "
                  "%7.2f ms  rows %d  longest stall %7.2f ms\n",
                  press, pressMs, fillMs, press % 5, sortMs, list->GetItemCount(), stalls.back());
    }
    for (int column = 0; column < 5; ++column)
      std::printf("sort: column %d  %7.2f ms\n", column, ClickHeader(list, column));
    const double worstFilled = *std::max_element(filled.begin(), filled.end());
    const double worstStall = std::max(*std::max_element(stalls.begin(), stalls.end()),
                                       watch.TakeLongestMs());
    std::printf("\nsummary: filled and sorted  median %8.2f ms  max %8.2f ms  target < %.0f ms: %s\n",
                VordaBench::Median(filled), worstFilled, kFilledTargetMs,
                Verdict(worstFilled, kFilledTargetMs));
    std::printf("summary: longest stall of the window's thread %8.2f ms  target < %.0f ms: %s\n",
                worstStall, kStallTargetMs, Verdict(worstStall, kStallTargetMs));
    std::printf("summary: rows listed %d\n", list->GetItemCount());
  }
  VordaBench::StopApplication();
  return status;
}
