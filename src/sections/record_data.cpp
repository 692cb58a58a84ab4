/*
 * Sorts the chosen record's description lines into video parts, plans which files to fetch or
 * delete, and runs the deletion as a job. UpdateVideoPartLists has to run first, because obtaining
 * and deleting walk the two lists it fills. Plans gather in m_plannedPulls and m_plannedRemovals;
 * OnDeleteRecord moves the removals into its job, which then works on its own copy. RecordSource
 * and ForeignRecordFiles consult the known file origins to tell whose files lie in the data
 * folder.
 */
#include <string>
#include <utility>

#include <wx/button.h>

#include "sections/configurator.h"
#include "sections/file_origins.h"
#include "sections/message_box.h"
#include "sections/record_description.h"

namespace Vorda {

// Rebuilds both lists from m_recordLines in line order. The blob key is tried first, so a line
// lands in one list at most.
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

  RefreshWorkButtons();
  wxCommandEvent event;
  OnDefaultBmpOutput(event);
}

FileOrigin vrcConfiguratorBase::RecordSource(const FileOrigins& origins) const {
  const std::string description = LocalDataPath(m_currentRecordFile);
  if (const FileOrigin* origin = origins.Find(description)) {
    FileOrigin source = *origin;
    // The origin found is copied and its record replaced by the current one, so the caller gets
    // the current name whatever record the origin was noted with.
    source.record = m_currentRecordFile;
    return source;
  }
  // A description put into the folder by hand is known by its local name alone.
  return {{}, m_currentRecordFile, m_currentRecordFile, {}};
}

// Returns an empty string when there is nothing to object to; otherwise one message that lists
// each mismatched file and ends with the remedy.
std::string vrcConfiguratorBase::ForeignRecordFiles(const FileOrigins& origins,
                                                    const std::vector<ExpectedFile>& files,
                                                    const std::string& step,
                                                    const std::string& remedy) const {
  std::vector<std::string> lines;
  for (const ExpectedFile& file : files) {
    const OriginMatch match = origins.Check(file.localFile, file.device, file.devicePath);
    // Other results, such as Unknown, pass without a message, so a file of unknown origin does not
    // hold up the step.
    if (match != OriginMatch::OtherSource && match != OriginMatch::Changed) continue;
    std::string name = file.localFile;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
      name.erase(0, slash + 1);
    lines.push_back(DescribeMismatch(name, match, origins.Find(file.localFile)));
  }
  if (lines.empty()) return {};
  return step + " needs the files of " + m_currentRecordFile +
         ", but these files in the data folder are not the ones it names:" + ListedLines(lines) +
         "\n\n" +
         remedy;
}

void vrcConfiguratorBase::PullToLocalDataFolder(const RecordFileEntry& entry) {
  if (entry.devicePath.empty()) return;
  // The local name comes from the device: one that names a folder, or that no line of a
  // message could show whole, is not pulled at all.
  if (std::string refusal = LocalFileNameRefusal(entry.fileName); !refusal.empty()) {
    // A refused file stays in the plan with an empty local path and the reason, so it is not
    // dropped without a word.
    m_plannedPulls.push_back({entry.devicePath, {}, std::move(refusal)});
    return;
  }
  m_plannedPulls.push_back({entry.devicePath, m_localDataFolder + "/" + entry.fileName, {}});
}

void vrcConfiguratorBase::RemoveRecordFile(const std::string& devicePath) {
  if (!devicePath.empty()) m_plannedRemovals.push_back(devicePath);
}

// Appends to m_plannedPulls without clearing it: all blob parts first, then the supplementary
// ones.
void vrcConfiguratorBase::ObtainVideoPartFiles() {
  for (const RecordFileEntry& part : m_blobParts) PullToLocalDataFolder(part);
  for (const RecordFileEntry& part : m_suppParts) PullToLocalDataFolder(part);
}

void vrcConfiguratorBase::DeleteVideoPartFiles() {
  for (const RecordFileEntry& part : m_blobParts) RemoveRecordFile(part.devicePath);
  for (const RecordFileEntry& part : m_suppParts) RemoveRecordFile(part.devicePath);
}

// The data files go first and the description last, so a description always names files
// that may still be there.
void vrcConfiguratorBase::OnDeleteRecord(wxCommandEvent&) {
  if (CancelIfBusy(m_deleteRecordButton)) return;
  if (!AskYesNo("Are you sure to delete current record files from device?")) return;
  // Entries left from an earlier plan must not be deleted with this record. The callback then runs
  // before the job starts, so whatever it plans through RemoveRecordFile is still taken along.
  m_plannedRemovals.clear();
  if (m_onDeleteRecordData) m_onDeleteRecordData();
  StartJob(m_deleteRecordButton, "Deleting, press to cancel", "Deleting the record",
           [this, removals = std::exchange(m_plannedRemovals, {}),
            description = m_currentRecordFile](const JobControl& job) {
             MissedFiles missed;
             // Both RemoveAll calls share `missed`, so the message built at the end covers the
             // leftovers of both. A run that is not done ends the job here, before the description
             // is touched.
             StepOutcome outcome = m_device.RemoveAll(removals, job, missed);
             if (!outcome.Done()) return JobEnd(outcome);
             const std::string deviceFolder = GetDeviceAppFolder(outcome, job);
             if (outcome.Cancelled()) return JobEnd(outcome);
             // Kept apart because `outcome` is overwritten below, and a failure to find the folder
             // still has to be told.
             const StepOutcome folderFailure = outcome;
             if (!deviceFolder.empty()) {
               outcome = m_device.RemoveAll({deviceFolder + "/" + description}, job, missed);
               if (!outcome.Done()) return JobEnd(outcome);
             }
             outcome = missed.Outcome("These record files could not be deleted from the device:");
             // Both are told: the files that stayed, then why the description could not go.
             if (folderFailure.Failed())
               outcome = StepOutcome::Failure(
                   outcome.Failed() ? outcome.Message() + "\n\n" + folderFailure.Message()
                                    : folderFailure.Message(),
                   folderFailure.Cause());
             JobEnd end(outcome);
             // The one added is the description itself: six data files give a count of 7.
             end.summary = CountedText(removals.size() + 1, "file") + " deleted from the device";
             return end;
           });
}

}  // namespace Vorda
