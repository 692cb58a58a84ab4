#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "bridge/device_identity.h"
#include "bridge/job_progress.h"
#include "sections/background_jobs.h"
#include "sections/chosen_record_holder.h"
#include "sections/job_context.h"

class wxButton;
class wxWindow;

// The one place where the sections hand work to a job: a press on a work button starts its
// work or, while that work runs, cancels it; whether a button may be pressed follows one rule,
// asked by the toolkit's update-UI events.

namespace Vorda {

// What a work button needs besides an idle desk.
enum class WorkNeeds { Nothing, Record };

class WorkDesk {
public:
  WorkDesk(const std::string& appFolderName, const std::string& localDataFolder);
  ~WorkDesk();
  WorkDesk(const WorkDesk&) = delete;
  WorkDesk& operator=(const WorkDesk&) = delete;

  // The button is enabled while no job runs (and a record is chosen, when it needs one);
  // while a job runs, only the button of that job is, to cancel it. A quiet job (one the
  // window started by itself) keeps the other buttons as they were: it gives way to a press.
  void AddWorkButton(wxButton* button, WorkNeeds needs = WorkNeeds::Nothing);
  // The same rule, with what else the button needs now (rows selected in a list).
  void AddWorkButton(wxButton* button, std::function<bool()> alsoNeeds);
  // A control that must wait while a job that reads the chosen record runs (the record chooser
  // during a merge).
  void AddRecordControl(wxWindow* control);

  // Window's thread, first thing in a work button's handler: false when the press was taken
  // as the cancel of the running job (or ignored because another job runs). A press on
  // another button while a quiet job runs cancels that job and comes again once it has ended.
  bool TakesPress(wxButton* button);

  // Window's thread. While a quiet job runs, cancels it and calls `next` once its worker has
  // ended, before the job's end is handled: `next` posts what it does (CallAfter on the control
  // it belongs to). False, and `next` dropped, when no quiet job runs or a press already waits.
  bool AfterQuietJob(std::function<void()> next);

  // Window's thread. Starts `work` on a worker with a copy of the context and of `input`;
  // `start` is what the button says first, and names the job's step and the recording it works
  // on (none for work on no one recording);
  // `work` is a plain function, so it can hold nothing of the window. `onEnd` runs on the
  // window's thread once the job has ended, before its outcome is told; `onCancel` when the
  // operator cancels. `locksRecord`: the chosen record may not change while the job runs.
  template <typename Input>
  void Start(wxButton* button, const JobProgress& start, const std::string& name, Input input,
             JobEnd (*work)(const JobContext&, const std::type_identity_t<Input>&,
                            const JobControl&),
             JobHooks hooks = {}) {
    StartWork(button, start, name,
              [context = Context(), input = std::move(input), work](const JobControl& job) {
                return work(context, input, job);
              },
              std::move(hooks));
  }

  // The same for work that needs nothing but its input (a local tool: no device, no record).
  template <typename Input>
  void Start(wxButton* button, const JobProgress& start, const std::string& name, Input input,
             JobEnd (*work)(const std::type_identity_t<Input>&, const JobControl&),
             JobHooks hooks = {}) {
    StartWork(button, start, name,
              [input = std::move(input), work](const JobControl& job) { return work(input, job); },
              std::move(hooks));
  }

  // The same for work that needs nothing but the context.
  void Start(wxButton* button, const JobProgress& start, const std::string& name,
             JobEnd (*work)(const JobContext&, const JobControl&), JobHooks hooks = {}) {
    StartWork(button, start, name,
              [context = Context(), work](const JobControl& job) { return work(context, job); },
              std::move(hooks));
  }

  bool Busy() const { return m_jobs.Busy(); }
  // Cancels the job and waits for its worker; for closing the window.
  void StopJobs();
  void SetStatusSink(std::function<void(const std::string&)> sink) {
    m_jobs.SetStatusSink(std::move(sink));
  }
  void SetProgressWatcher(BackgroundJobs::ProgressWatcher watcher) {
    m_jobs.SetProgressWatcher(std::move(watcher));
  }

  // Where jobs come from: the device every job started now works with, and the chosen record.
  void SetDeviceSource(std::function<DeviceIdentity()> chosenDevice) {
    m_chosenDevice = std::move(chosenDevice);
  }
  ChosenRecordHolder& Chosen() { return m_chosen; }
  const ChosenRecordHolder& Chosen() const { return m_chosen; }
  DeviceIdentity ChosenDevice() const {
    return m_chosenDevice ? m_chosenDevice() : DeviceIdentity();
  }

  // What a job started now would get; also for work done directly on the window's thread.
  JobContext Context() const;
  // The data folder's owner.
  RecordStore& Store() const { return *m_store; }
  std::shared_ptr<RecordStore> SharedStore() const { return m_store; }

private:
  struct Rule;
  void StartWork(wxButton* button, const JobProgress& start, const std::string& name,
                 JobWork work, JobHooks hooks);
  void ApplyRule();
  void JobStartedOrEnded();

  std::string m_appFolderName;
  std::string m_localDataFolder;
  std::shared_ptr<RecordStore> m_store;
  std::function<DeviceIdentity()> m_chosenDevice;
  ChosenRecordHolder m_chosen;
  // Read by the update-UI handlers, which may outlive the desk (a control destroyed later).
  std::shared_ptr<Rule> m_rule;
  // What waits for the quiet job to end, and whether it is an operator's press, which
  // nothing else replaces.
  std::function<void()> m_afterQuietJob;
  bool m_pressWaits = false;
  BackgroundJobs m_jobs;
};

}  // namespace Vorda
