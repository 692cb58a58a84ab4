#include <string>

#include <wx/button.h>

#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/record_description.h"

namespace Vorda {

void vrcConfiguratorBase::UpdateVideoPartLists() {
  m_blobParts.clear();
  m_suppParts.clear();
  for (const std::string& line : m_recordLines) {
    RecordFileEntry entry;
    if (MatchRecordKey(m_blobKey, line, entry))
      m_blobParts.push_back(entry);
    else if (MatchRecordKey(m_suppKey, line, entry))
      m_suppParts.push_back(entry);
  }
  if (m_mergeButton == nullptr) return;  // no video section

  const bool recordChosen = !m_currentRecordFile.empty();
  // During a merge the button is what cancels it, so it stays usable until the merge ends.
  m_mergeButton->Enable(recordChosen || m_merging);
  m_convertBlobButton->Enable(recordChosen);
  wxCommandEvent event;
  OnDefaultBmpOutput(event);
}

void vrcConfiguratorBase::PullToLocalDataFolder(const RecordFileEntry& entry) const {
  // The local name comes from the device: one that names a folder is not pulled at all.
  if (!IsLocalFileName(entry.fileName)) return;
  PullFromDevice(entry.devicePath, m_localDataFolder + "/" + entry.fileName);
}

void vrcConfiguratorBase::ObtainVideoPartFiles() const {
  for (const RecordFileEntry& part : m_blobParts) PullToLocalDataFolder(part);
  for (const RecordFileEntry& part : m_suppParts) PullToLocalDataFolder(part);
}

void vrcConfiguratorBase::DeleteVideoPartFiles() const {
  for (const RecordFileEntry& part : m_blobParts) RemoveDeviceFile(part.devicePath);
  for (const RecordFileEntry& part : m_suppParts) RemoveDeviceFile(part.devicePath);
}

void vrcConfiguratorBase::OnDeleteRecord(wxCommandEvent&) {
  if (!AskYesNo("Are you sure to delete current record files from device?")) return;
  if (m_onDeleteRecordData) m_onDeleteRecordData();
  const std::string deviceFolder = GetDeviceAppFolder();
  if (!deviceFolder.empty()) RemoveDeviceFile(deviceFolder + "/" + m_currentRecordFile);
}

}  // namespace Vorda
