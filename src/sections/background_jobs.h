#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/string.h>

#include "bridge/job_control.h"
#include "bridge/job_progress.h"
#include "bridge/step_outcome.h"

class wxButton;

// Work that runs tools goes to a worker thread, one job at a time, so the window keeps
// answering: the pressed button and the status bar show how far the job is, and the button
// cancels it on a second press; what the job found is told on the window's thread once it is
// over.

namespace Vorda {

// What a job leaves for the window, as plain values; told on the window's thread: the status
// line, then a box for the outcome (an error for a failure, a notice for a cancel when the job
// has a name to say it with, followed by the job's notice), or the notice when the job is done.
struct JobEnd {
  JobEnd() = default;
  explicit JobEnd(StepOutcome outcome, std::string notice = {})
      : outcome(std::move(outcome)), notice(std::move(notice)) {}

  StepOutcome outcome = StepOutcome::Success();
  std::string notice;
  // One line for the status bar when the job is done: what it produced ("3 files fetched").
  // Also the line of a cancel, for a job without a name.
  std::string summary;
  // The work got as far as writing local files (some may have arrived even after a failure or
  // a cancel), so the window shows the folder anew.
  bool touchedFiles = false;
  // What the device holds of the record now, when the job knows it without asking again (a
  // delete knows which files went); empty otherwise.
  std::string deviceLine;
};

// "1 file", "3 files": a count with its noun, for the status bar.
std::string CountedText(std::uint64_t count, const std::string& noun);

// The status bar's line for a job's end: a failure's first line, a cancel, or what was made.
std::string StatusLine(const JobEnd& end, const std::string& jobName);

// Runs on the worker. It must not touch a control: whatever it needs from the window is
// copied into it before it starts.
using JobWork = std::function<JobEnd(const JobControl&)>;

// The window's side of a job, run on the window's thread: `onEnd` once the job has ended, with
// what it left, before its outcome is told; `onCancel` when the operator cancels. `locksRecord`: the chosen
// record may not change while the job runs.
struct JobHooks {
  std::function<void(const JobEnd&)> onEnd;
  std::function<void()> onCancel;
  bool locksRecord = false;
  // Told by onEnd alone: no box, and the status line keeps the last job's outcome (a check
  // the window runs by itself).
  bool quiet = false;
};

// Sent to the application, on the window's thread, when a job starts and when it has ended and
// its outcome has been told (or it was stopped with the window), for whoever follows the work.
wxDECLARE_EVENT(EVT_JOB_STARTED, wxCommandEvent);
wxDECLARE_EVENT(EVT_JOB_ENDED, wxCommandEvent);
// Sent before a job's outcome is told (its onEnd has run), for whoever shows what the job may
// have changed on disk: the box that says "obtained" stands over a window that shows it. Not
// sent for a job stopped with the window.
wxDECLARE_EVENT(EVT_JOB_WORK_DONE, wxCommandEvent);

class BackgroundJobs {
public:
  // onBusyChanged runs on the window's thread whenever a job starts or ends, so the owner can
  // enable and disable its buttons.
  explicit BackgroundJobs(std::function<void()> onBusyChanged);
  // Where each job's outcome is written as one line (the window's status bar); while a job
  // runs, the line says how far it is, so the last outcome stays until the next job starts.
  void SetStatusSink(std::function<void(const std::string&)> sink) { m_status = std::move(sink); }
  // Told on the window's thread how far the running job is, each time that changes, and
  // nullptr once it has ended; for whoever shows it beside the button (the row of the
  // recording it works on). A job the window started by itself is not told.
  using ProgressWatcher = std::function<void(const JobProgress*)>;
  void SetProgressWatcher(ProgressWatcher watcher) { m_watcher = std::move(watcher); }
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  bool Busy() const { return m_job != nullptr; }
  // The button whose job runs; it stays enabled, to cancel.
  wxButton* BusyButton() const { return m_button; }
  // The running job is one the window started by itself (JobHooks::quiet).
  bool RunsQuietJob() const;

  // Window's thread. Shows `start`, the job's first words, on `button` and starts `work` on a
  // worker; the job's step and recording are those of `start`. `name` says
  // what the job does ("Encoding the video") for the notice after a cancel; with no name a
  // cancel is told by the button alone.
  // `device` is the device the job works with: every adb call names its serial (none when
  // none was chosen).
  void Start(wxButton* button, const JobProgress& start, const std::string& name,
             const DeviceIdentity& device, JobWork work, JobHooks hooks = {});

  // The operator's second press: ends the job's tool at once. Pressing again does nothing.
  void Cancel();

  // The window is closing: cancels the job, waits for its worker, and forgets what the job
  // would have told.
  void CancelAndWait();

private:
  struct Job;

  void QueueProgress(const std::shared_ptr<Job>& job, const JobProgress& progress);
  void ShowProgress(Job& job, const JobProgress& progress);
  void Finish(const std::shared_ptr<Job>& job, JobEnd end);
  void ShowLabel(const wxString& label);

  std::function<void()> m_onBusyChanged;
  std::function<void(const std::string&)> m_status;
  ProgressWatcher m_watcher;
  // Carries what the worker hands over to the window's thread; its queued calls go with it.
  wxEvtHandler m_handoff;
  std::shared_ptr<Job> m_job;
  wxButton* m_button = nullptr;
  wxString m_restingLabel;
  std::thread m_worker;
  bool m_closing = false;
};

}  // namespace Vorda
