#include "sections/selected_recordings.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/listed_lines.h"
#include "bridge/safe_command_value.h"
#include "sections/record_description.h"
#include "store/data_paths.h"

namespace Vorda {

namespace {

std::string NamesOf(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

SelectedRecording ReadSelectedRecording(const std::string& description, const VideoKeys& keys,
                                        const std::string& dataFolder) {
  SelectedRecording recording;
  recording.description = description;
  std::vector<std::string> lines;
  if (!ReadDescriptionLines(LocalDataFile::Below(dataFolder, description).Path(), lines)) {
    recording.readable = false;
    return recording;
  }
  recording.plan = PlanRecord(lines, keys, dataFolder);
  return recording;
}

SelectedPulls PullsOfSelected(const std::vector<SelectedRecording>& selected,
                              const RecordStore& store, const DeviceIdentity& device) {
  SelectedPulls result;
  for (const SelectedRecording& recording : selected) {
    if (!recording.readable) continue;
    ++result.recordings;
    for (const Transfer& pull : recording.plan.pulls) {
      // A file refused by its plan goes along, so the box names it with the others.
      if (pull.refusal.empty() && !pull.localPath.empty() &&
          store.StateOf(store.FileAt(pull.localPath), device, {pull.devicePath}) ==
              FileState::Own)
        continue;
      result.pulls.push_back(pull);
      result.owners.push_back(recording.description);
    }
  }
  return result;
}

std::string ObtainSelectedQuestion(const SelectedPulls& pulls, const RecordStore& store,
                                   const DeviceIdentity& device) {
  std::vector<std::string> othersFiles;
  std::vector<std::string> changedFiles;
  for (std::size_t i = 0; i < pulls.pulls.size(); ++i) {
    const Transfer& pull = pulls.pulls[i];
    if (!pull.refusal.empty() || pull.localPath.empty()) continue;
    const FileJudgement judgement =
        store.Judge(StoreStep::Obtain, store.FileAt(pull.localPath), device, {pull.devicePath});
    if (judgement.action != FileAction::Ask) continue;
    (judgement.state == FileState::Changed ? changedFiles : othersFiles)
        .push_back(ShownValue(pulls.owners[i]) + ": " + judgement.reason);
  }
  std::string question;
  if (!othersFiles.empty())
    question = "Obtaining the selected recordings replaces files of other records in the data "
               "folder:" + ListedLines(othersFiles);
  if (!changedFiles.empty())
    question += (question.empty() ? "Obtaining the selected recordings replaces"
                                  : "\n\nIt also replaces") +
                std::string(" files of their own that changed since they arrived:") +
                ListedLines(changedFiles);
  return question.empty() ? question : question + "\n\nReplace them?";
}

// One pull over every recording's files, so the batches are as few as the command line lets
// them be; each file that arrived is noted as its own recording's.
JobEnd ObtainSelectedWork(const JobContext& context, const SelectedPulls& pulls,
                          const JobControl& job) {
  MissedFiles missed;
  std::vector<PulledFile> pulled;
  StepOutcome outcome = context.device.PullAll(pulls.pulls, job, missed, &pulled);

  std::map<std::string, std::string> ownerOf;  // device path -> recording
  for (std::size_t i = 0; i < pulls.pulls.size(); ++i)
    ownerOf.emplace(pulls.pulls[i].devicePath, pulls.owners[i]);
  std::map<std::string, std::vector<PulledFile>> byOwner;
  std::set<std::string> arrived;
  for (const PulledFile& file : pulled) {
    arrived.insert(file.devicePath);
    if (const auto owner = ownerOf.find(file.devicePath); owner != ownerOf.end())
      byOwner[owner->second].push_back(file);
  }
  for (const auto& [owner, files] : byOwner) NotePulledFiles(context, files, owner, job);

  // The files that did not come, with their recording, in the recordings' order.
  std::vector<std::string> owners;
  std::map<std::string, std::vector<std::string>> notHere;
  for (std::size_t i = 0; i < pulls.pulls.size(); ++i) {
    if (arrived.count(pulls.pulls[i].devicePath) != 0) continue;
    const std::string& owner = pulls.owners[i];
    if (notHere[owner].empty()) owners.push_back(owner);
    notHere[owner].push_back(ShownValue(DevicePath{pulls.pulls[i].devicePath}.Name()));
  }
  outcome = missed.Outcome("These files were not obtained:", outcome);
  if (outcome.Failed() && !owners.empty()) {
    std::vector<std::string> lines;
    for (const std::string& owner : owners)
      lines.push_back(ShownValue(owner) + ": " + NamesOf(notHere[owner]));
    outcome = StepOutcome::Failure("Not all data of the selected recordings was obtained:" +
                                       ListedLines(lines) + "\n\n" + outcome.Message(),
                                   outcome.Cause());
  }
  // A cancel is told as one; "obtained" only when everything came.
  JobEnd end(outcome, outcome.Done() ? "All data of " +
                                           CountedText(pulls.recordings, "recording") + " obtained"
                                     : std::string());
  end.summary = CountedText(pulled.size(), "file") + " fetched";
  end.touchedFiles = true;
  return end;
}

FreePlan PlanFree(const std::vector<SelectedRecording>& selected, const RecordStore& store,
                  const DeviceIdentity& device) {
  FreePlan plan;
  for (const SelectedRecording& recording : selected) {
    const std::string shown = ShownValue(recording.description);
    if (!recording.readable) {
      plan.kept.push_back(shown + ": its description cannot be read");
      continue;
    }
    if (store.FreedOnDevice(recording.description)) {
      plan.kept.push_back(shown + ": freed on the device already");
      continue;
    }
    std::vector<ExpectedFile> files;
    for (const Transfer& pull : recording.plan.pulls)
      files.push_back({pull.localPath.empty() ? LocalDataFile() : store.FileAt(pull.localPath),
                       DevicePath{pull.devicePath}});
    const FreeVerdict verdict = store.MayFree(recording.description, files, device);
    if (!verdict.MayFree()) {
      for (const std::string& reason : verdict.reasons) plan.kept.push_back(shown + ": " + reason);
      continue;
    }
    FreedRecording freed{recording.description, recording.plan.removals, {}};
    // The book knows where the description came from; one it does not is the app folder's.
    const FileOrigin source = store.RecordSource(recording.description);
    if (IsDevicePath(source.devicePath)) freed.descriptionPath = source.devicePath;
    plan.freed.push_back(std::move(freed));
  }
  return plan;
}

std::string FreeQuestion(const FreePlan& plan) {
  std::vector<std::string> names;
  for (const FreedRecording& freed : plan.freed) names.push_back(ShownValue(freed.description));
  std::string question =
      "Delete on the device every file of these recordings? Their films are checked and "
      "this computer holds each of their files whole:" +
      ListedLines(names);
  if (!plan.kept.empty())
    question += "\n\nThese stay on the device:" + ListedLines(plan.kept);
  return question;
}

std::string NothingToFreeText(const FreePlan& plan) {
  return "None of the selected recordings may be deleted on the device:" +
         ListedLines(plan.kept);
}

// The data files go first and each description last, so a description always names files
// that may still be there; a recording is noted as freed once its description went.
JobEnd FreeSelectedWork(const JobContext& context, const std::vector<FreedRecording>& freed,
                        const JobControl& job) {
  std::vector<std::string> dataFiles;
  for (const FreedRecording& recording : freed)
    dataFiles.insert(dataFiles.end(), recording.removals.begin(), recording.removals.end());
  MissedFiles missed;
  std::vector<std::string> removed;
  StepOutcome outcome = context.device.RemoveAll(dataFiles, job, missed, &removed);
  if (outcome.Cancelled()) return JobEnd(outcome);
  const std::set<std::string> gone(removed.begin(), removed.end());

  std::vector<std::string> descriptions;
  std::vector<const FreedRecording*> described;
  std::string appFolder;
  StepOutcome folderFailure = StepOutcome::Success();
  for (const FreedRecording& recording : freed) {
    bool allGone = true;
    for (const std::string& file : recording.removals) allGone = allGone && gone.count(file) != 0;
    if (!allGone) continue;
    std::string path = recording.descriptionPath;
    if (path.empty()) {
      if (appFolder.empty() && folderFailure.Done()) {
        appFolder = context.device.AppFolder(job, folderFailure);
        if (folderFailure.Cancelled()) return JobEnd(folderFailure);
      }
      if (appFolder.empty()) continue;
      path = DevicePath::In(appFolder, recording.description).text;
    }
    descriptions.push_back(path);
    described.push_back(&recording);
  }
  std::vector<std::string> descriptionsGone;
  outcome = context.device.RemoveAll(descriptions, job, missed, &descriptionsGone);
  const std::set<std::string> goneDescriptions(descriptionsGone.begin(), descriptionsGone.end());
  std::size_t freedCount = 0;
  for (std::size_t i = 0; i < described.size(); ++i) {
    if (goneDescriptions.count(descriptions[i]) == 0) continue;
    context.store->NoteFreed(described[i]->description, JobDevice(job));
    ++freedCount;
  }
  if (outcome.Cancelled()) return JobEnd(outcome);
  outcome = missed.Outcome("These files could not be deleted from the device:");
  if (folderFailure.Failed())
    outcome = StepOutcome::Failure(outcome.Failed()
                                       ? outcome.Message() + "\n\n" + folderFailure.Message()
                                       : folderFailure.Message(),
                                   folderFailure.Cause());
  JobEnd end(outcome, CountedText(freedCount, "recording") + " freed on the device");
  end.summary = CountedText(removed.size() + descriptionsGone.size(), "file") +
                " deleted from the device";
  return end;
}

}  // namespace Vorda
