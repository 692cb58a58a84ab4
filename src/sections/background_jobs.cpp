#include "sections/background_jobs.h"

#include <exception>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include <wx/app.h>
#include <wx/button.h>

#include "bridge/progress_words.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"

namespace Vorda {

wxDEFINE_EVENT(EVT_JOB_STARTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_JOB_ENDED, wxCommandEvent);
wxDEFINE_EVENT(EVT_JOB_WORK_DONE, wxCommandEvent);

namespace {

void TellApplication(wxEventType type) {
  if (wxTheApp == nullptr) return;
  wxCommandEvent event(type);
  // ProcessEvent runs the handlers before it returns, so they see the state as it is at the point
  // of the call.
  wxTheApp->ProcessEvent(event);
}

}  // namespace

// Shared by the worker and the window's thread. Progress is coalesced: the worker may report
// thousands of times a second, the window is asked to repaint only once per report it has
// not yet shown, and then shows the latest.
struct BackgroundJobs::Job {
  Job(JobControl::ProgressSink sink, const DeviceIdentity& device, const JobProgress& start)
      : control(std::move(sink), device, start) {}

  JobControl control;
  std::string name;
  JobHooks hooks;
  std::mutex progressMutex;
  std::optional<JobProgress> progress;  // the latest report not yet shown
  bool progressQueued = false;
  // Window's thread only: what the window shows now.
  std::optional<JobProgress> shown;
};

// Only a count of exactly 1 stays singular: 0 gives "0 files". The plural is a plain "s", so the
// noun has to be one that takes it.
std::string CountedText(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string StatusLine(const JobEnd& end, const std::string& jobName) {
  const StepOutcome& outcome = end.outcome;
  if (outcome.Failed()) {
    // The box's first line; a heading over a list of files also names the first of them.
    std::istringstream lines(outcome.Message());
    std::string first;
    std::getline(lines, first);
    // For "Cannot copy:" followed by the lines a, b and c, items ends at 3 and the result is
    // "Cannot copy: a and 2 more".
    if (!first.ends_with(':')) return first;
    std::string item;
    std::size_t items = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      if (items++ == 0) item = line;
    }
    if (items == 0) return first;
    return first + " " + item + (items > 1 ? " and " + std::to_string(items - 1) + " more" : "");
  }
  if (outcome.Cancelled()) {
    if (!jobName.empty()) return jobName + " was cancelled.";
    return end.summary.empty() ? std::string("Cancelled.") : end.summary;
  }
  if (!end.summary.empty()) return end.summary;
  if (!end.notice.empty()) return end.notice;
  return jobName.empty() ? std::string("Done.") : jobName + " done.";
}

BackgroundJobs::BackgroundJobs(std::function<void()> onBusyChanged)
    : m_onBusyChanged(std::move(onBusyChanged)) {}

BackgroundJobs::~BackgroundJobs() { CancelAndWait(); }

void BackgroundJobs::Start(wxButton* button, const JobProgress& start, const std::string& name,
                           const DeviceIdentity& device, JobWork work, JobHooks hooks) {
  if (Busy() || m_closing) return;
  // The last job's worker handed over its end and returned; collect it.
  if (m_worker.joinable()) m_worker.join();

  std::shared_ptr<Job> job;
  // The sink needs the job it belongs to; a weak reference keeps the two from owning each other.
  auto holder = std::make_shared<std::weak_ptr<Job>>();
  job = std::make_shared<Job>(
      [this, holder](const JobProgress& progress) {
        if (std::shared_ptr<Job> owner = holder->lock()) QueueProgress(owner, progress);
      },
      device, start);
  *holder = job;
  job->name = name;
  job->hooks = std::move(hooks);

  m_job = job;
  m_button = button;
  m_restingLabel = button->GetLabel();
  TellApplication(EVT_JOB_STARTED);
  ShowProgress(*job, start);
  if (m_onBusyChanged) m_onBusyChanged();

  try {
    m_worker = std::thread([this, job, work = std::move(work)] {
      JobEnd end;
      try {
        end = work(job->control);
      } catch (const std::exception& error) {
        end.outcome = StepOutcome::Failure(job->name + " failed: " + error.what());
      }
      m_handoff.CallAfter([this, job, end = std::move(end)]() mutable {
        Finish(job, std::move(end));
      });
    });
  } catch (const std::system_error&) {
    Finish(job, JobEnd(StepOutcome::Failure(name + " could not be started")));
  }
}

bool BackgroundJobs::RunsQuietJob() const { return m_job != nullptr && m_job->hooks.quiet; }

void BackgroundJobs::Cancel() {
  // A second cancel stops here, so onCancel runs at most once for a job.
  if (!m_job || m_job->control.Cancelled()) return;
  m_job->control.Cancel();
  if (m_job->hooks.onCancel) m_job->hooks.onCancel();
}

void BackgroundJobs::CancelAndWait() {
  // Set before the join: a Finish already queued then returns early, and Start accepts nothing
  // new.
  m_closing = true;
  Cancel();
  if (m_worker.joinable()) m_worker.join();
  const bool stopped = m_job != nullptr;
  m_job.reset();
  if (stopped) TellApplication(EVT_JOB_ENDED);
  m_button = nullptr;
}

void BackgroundJobs::QueueProgress(const std::shared_ptr<Job>& job, const JobProgress& progress) {
  {
    std::lock_guard lock(job->progressMutex);
    job->progress = progress;
    if (job->progressQueued) return;
    job->progressQueued = true;
  }
  m_handoff.CallAfter([this, job] {
    std::optional<JobProgress> latest;
    {
      std::lock_guard lock(job->progressMutex);
      latest = std::move(job->progress);
      job->progress.reset();
      job->progressQueued = false;
    }
    if (latest && job == m_job && !m_closing) ShowProgress(*job, *latest);
  });
}

// The button, the status bar and the watcher show the same value; a job the window started by
// itself leaves the status line and the rows as they were.
void BackgroundJobs::ShowProgress(Job& job, const JobProgress& progress) {
  if (job.shown == progress) return;
  const bool statusChanged = !job.shown || StatusWords(*job.shown) != StatusWords(progress);
  job.shown = progress;
  ShowLabel(ToDisplayText(ButtonWords(progress)));
  if (job.hooks.quiet) return;
  if (m_status && statusChanged) m_status(StatusWords(progress));
  if (m_watcher) m_watcher(&progress);
}

void BackgroundJobs::Finish(const std::shared_ptr<Job>& job, JobEnd end) {
  if (job != m_job || m_closing) return;
  if (m_worker.joinable()) m_worker.join();
  ShowLabel(m_restingLabel);
  m_job.reset();
  m_button = nullptr;
  if (m_watcher && !job->hooks.quiet) m_watcher(nullptr);
  if (m_onBusyChanged) m_onBusyChanged();

  if (job->hooks.onEnd) job->hooks.onEnd(end);
  TellApplication(EVT_JOB_WORK_DONE);
  if (job->hooks.quiet) {
    TellApplication(EVT_JOB_ENDED);
    return;
  }
  if (m_status) m_status(StatusLine(end, job->name));
  const StepOutcome& outcome = end.outcome;
  if (outcome.Failed())
    ShowError(outcome.Message());
  else if (outcome.Cancelled() && !job->name.empty())
    ShowInformation(job->name + " was cancelled." +
                    (end.notice.empty() ? std::string() : "\n\n" + end.notice));
  else if (outcome.Done() && !end.notice.empty())
    ShowInformation(end.notice);
  TellApplication(EVT_JOB_ENDED);
}

void BackgroundJobs::ShowLabel(const wxString& label) {
  // An unchanged text is skipped, which spares the parent a new layout at each repeated report.
  if (m_button == nullptr || m_button->GetLabel() == label) return;
  m_button->SetLabel(label);
  // A narrow button in a row (the install buttons) needs room for the longer text.
  if (wxWindow* parent = m_button->GetParent()) parent->Layout();
}

}  // namespace Vorda
