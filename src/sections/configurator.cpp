#include "sections/configurator.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/odcombo.h>

namespace Vorda {

vrcConfiguratorBase::vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder)
    : m_appFolderName(appFolderName),
      m_localDataFolder(localDataFolder),
      m_device(appFolderName),
      m_jobs([this] { RefreshWorkButtons(); }) {}

// A job still running would go on using this object.
vrcConfiguratorBase::~vrcConfiguratorBase() { StopJobs(); }

void vrcConfiguratorBase::StartJob(wxButton* button, const std::string& label,
                                   const std::string& name, JobWork work,
                                   std::function<void()> onCancel) {
  m_jobs.Start(button, label, name, m_chosenDevice, std::move(work), std::move(onCancel));
}

bool vrcConfiguratorBase::CancelIfBusy(wxButton* button) {
  if (!m_jobs.Busy()) return false;
  // Only the busy button is enabled; a press that still reaches another one is ignored.
  if (button == m_jobs.BusyButton()) m_jobs.Cancel();
  return true;
}

void vrcConfiguratorBase::RegisterWorkButton(wxButton* button) {
  m_otherWorkButtons.push_back(button);
  RefreshWorkButtons();
}

void vrcConfiguratorBase::RefreshWorkButtons() {
  const bool recordChosen = !m_currentRecordFile.empty();
  wxButton* busy = m_jobs.BusyButton();
  auto set = [busy](wxButton* button, bool idleState) {
    if (button != nullptr) button->Enable(busy == nullptr ? idleState : button == busy);
  };
  for (wxButton* button : {m_installButton, m_uninstallButton, m_copyToDeviceButton,
                           m_getAllRecordsButton, m_convertBmpButton, m_deleteBmpDirButton})
    set(button, true);
  for (wxButton* button : m_otherWorkButtons) set(button, true);
  for (wxButton* button :
       {m_obtainRecordButton, m_deleteRecordButton, m_mergeButton, m_convertBlobButton})
    set(button, recordChosen);
  // A merge reads the chosen record's parts; the chooser waits for it to end.
  if (m_recordChooser != nullptr) m_recordChooser->Enable(!m_merging);
}

void vrcConfiguratorBase::StopJobs() {
  StopWatchingDevices();
  m_cancelMerge = true;
  m_jobs.CancelAndWait();
}

}  // namespace Vorda
