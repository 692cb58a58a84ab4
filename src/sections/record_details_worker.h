#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/event.h>

#include "sections/latest_task_worker.h"
#include "sections/record_summary.h"

// Sums up the chosen record on a thread of its own, not as a job: reading a long recording's
// frame tables takes a moment, and the work buttons stay as they are meanwhile. Only the
// latest request is worked on; a result that a later request made stale is never shown.

namespace Vorda {

class RecordDetailsWorker {
public:
  // `show` runs on the window's thread with the summary of the latest request.
  explicit RecordDetailsWorker(std::function<void(const RecordSummary&)> show);
  ~RecordDetailsWorker() { Stop(); }
  RecordDetailsWorker(const RecordDetailsWorker&) = delete;
  RecordDetailsWorker& operator=(const RecordDetailsWorker&) = delete;

  // Window's thread.
  void Request(RecordSummaryInput input);
  // No record is chosen: whatever is on its way is dropped.
  void Forget();
  // Closing the window: ends the thread; nothing is shown afterwards.
  void Stop();

private:
  std::function<void(const RecordSummary&)> m_show;
  // Carries the results to the window's thread; its queued calls go with it.
  wxEvtHandler m_handoff;
  // Read and written on the window's thread only: the request whose result may be shown.
  std::uint64_t m_latestRequest = 0;
  // Last, so that it ends before what its tasks use.
  std::unique_ptr<LatestTaskWorker> m_worker;
};

}  // namespace Vorda
