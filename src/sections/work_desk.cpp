#include "sections/work_desk.h"

#include <utility>

#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace Vorda {

// What the update-UI handlers decide by; written on the window's thread only.
struct WorkDesk::Rule {
  wxButton* busyButton = nullptr;  // null while no job runs
  bool quietJob = false;
  bool recordChosen = false;
  bool recordLocked = false;

  bool Allows(wxButton* button, WorkNeeds needs) const {
    if (button == busyButton) return true;
    // A quiet job gives way to a press on any other button.
    if (busyButton != nullptr && !quietJob) return false;
    return needs == WorkNeeds::Nothing || recordChosen;
  }
};

WorkDesk::WorkDesk(const std::string& appFolderName, const std::string& localDataFolder)
    : m_appFolderName(appFolderName),
      m_localDataFolder(localDataFolder),
      m_store(std::make_shared<RecordStore>(localDataFolder)),
      m_rule(std::make_shared<Rule>()),
      m_jobs([this] { JobStartedOrEnded(); }) {
  m_chosen.Listen(RecordListener::Desk, [this](const RecordChange& change) {
    m_rule->recordChosen = !change.record.file.empty();
    ApplyRule();
  });
}

// A job still running would go on reporting to this desk.
WorkDesk::~WorkDesk() { StopJobs(); }

void WorkDesk::StopJobs() {
  m_afterQuietJob = nullptr;
  m_jobs.CancelAndWait();
}

void WorkDesk::JobStartedOrEnded() {
  m_rule->busyButton = m_jobs.BusyButton();
  m_rule->quietJob = m_jobs.RunsQuietJob();
  if (m_rule->busyButton == nullptr) m_rule->recordLocked = false;
  ApplyRule();
  if (m_jobs.Busy() || !m_afterQuietJob) return;
  m_pressWaits = false;
  std::exchange(m_afterQuietJob, nullptr)();
}

void WorkDesk::AddWorkButton(wxButton* button, WorkNeeds needs) {
  std::weak_ptr<const Rule> rule = m_rule;
  button->Bind(wxEVT_UPDATE_UI, [rule, button, needs](wxUpdateUIEvent& event) {
    if (const std::shared_ptr<const Rule> current = rule.lock())
      event.Enable(current->Allows(button, needs));
  });
  button->UpdateWindowUI();
}

void WorkDesk::AddWorkButton(wxButton* button, std::function<bool()> alsoNeeds) {
  std::weak_ptr<const Rule> rule = m_rule;
  button->Bind(wxEVT_UPDATE_UI, [rule, button, alsoNeeds = std::move(alsoNeeds)](wxUpdateUIEvent& event) {
    if (const std::shared_ptr<const Rule> current = rule.lock())
      event.Enable(current->Allows(button, WorkNeeds::Nothing) &&
                   (button == current->busyButton || alsoNeeds()));
  });
  button->UpdateWindowUI();
}

void WorkDesk::AddRecordControl(wxWindow* control) {
  std::weak_ptr<const Rule> rule = m_rule;
  control->Bind(wxEVT_UPDATE_UI, [rule](wxUpdateUIEvent& event) {
    if (const std::shared_ptr<const Rule> current = rule.lock()) event.Enable(!current->recordLocked);
  });
}

bool WorkDesk::TakesPress(wxButton* button) {
  if (!m_jobs.Busy()) return true;
  if (button == m_jobs.BusyButton()) {
    m_jobs.Cancel();
    return false;
  }
  // The press comes again once the quiet job has ended: after its own end has been handled,
  // and only if the button may still be pressed then. Waiting here for its worker could
  // hold the window for as long as its tool takes to end.
  if (m_jobs.RunsQuietJob() && !m_pressWaits) {
    m_afterQuietJob = [button] {
      button->CallAfter([button] {
        if (!button->IsEnabled()) return;
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
      });
    };
    m_pressWaits = true;
    m_jobs.Cancel();
  }
  // Otherwise only the busy button is enabled; a press that still reaches another is ignored.
  return false;
}

bool WorkDesk::AfterQuietJob(std::function<void()> next) {
  if (!m_jobs.RunsQuietJob() || m_pressWaits) return false;
  m_afterQuietJob = std::move(next);
  m_jobs.Cancel();
  return true;
}

JobContext WorkDesk::Context() const {
  return {DeviceBridge(m_appFolderName), m_localDataFolder, m_chosen.Record(), m_store};
}

void WorkDesk::StartWork(wxButton* button, const JobProgress& start, const std::string& name,
                         JobWork work, JobHooks hooks) {
  const bool locksRecord = hooks.locksRecord;
  m_jobs.Start(button, start, name, ChosenDevice(), std::move(work), std::move(hooks));
  // A job that could not start has already ended.
  m_rule->recordLocked = locksRecord && m_jobs.Busy();
  ApplyRule();
}

// The toolkit asks the rule again when it is idle; asking at once makes a change visible
// before the next event is handled.
void WorkDesk::ApplyRule() {
  for (wxWindow* window : wxTopLevelWindows) window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace Vorda
