#include "sections/work_desk.h"

#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace Vorda {

// What the update-UI handlers decide by; written on the window's thread only.
struct WorkDesk::Rule {
  wxButton* busyButton = nullptr;  // null while no job runs
  bool recordChosen = false;
  bool recordLocked = false;

  bool Allows(wxButton* button, WorkNeeds needs) const {
    if (busyButton != nullptr) return button == busyButton;
    return needs == WorkNeeds::Nothing || recordChosen;
  }
};

WorkDesk::WorkDesk(const std::string& appFolderName, const std::string& localDataFolder)
    : m_appFolderName(appFolderName),
      m_localDataFolder(localDataFolder),
      m_rule(std::make_shared<Rule>()),
      m_jobs([this] {
        m_rule->busyButton = m_jobs.BusyButton();
        if (m_rule->busyButton == nullptr) m_rule->recordLocked = false;
        ApplyRule();
      }) {}

// A job still running would go on reporting to this desk.
WorkDesk::~WorkDesk() { m_jobs.CancelAndWait(); }

void WorkDesk::AddWorkButton(wxButton* button, WorkNeeds needs) {
  std::weak_ptr<const Rule> rule = m_rule;
  button->Bind(wxEVT_UPDATE_UI, [rule, button, needs](wxUpdateUIEvent& event) {
    if (const std::shared_ptr<const Rule> current = rule.lock())
      event.Enable(current->Allows(button, needs));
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
  // Only the busy button is enabled; a press that still reaches another one is ignored.
  if (button == m_jobs.BusyButton()) m_jobs.Cancel();
  return false;
}

void WorkDesk::ShowRecord(const ChosenRecord& record) {
  m_record = record;
  m_rule->recordChosen = !m_record.file.empty();
  ApplyRule();
}

JobContext WorkDesk::Context() const {
  return {DeviceBridge(m_appFolderName), m_localDataFolder, m_record};
}

void WorkDesk::StartWork(wxButton* button, const std::string& label, const std::string& name,
                         JobWork work, JobHooks hooks) {
  const bool locksRecord = hooks.locksRecord;
  m_jobs.Start(button, label, name, ChosenDevice(), std::move(work), std::move(hooks));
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
