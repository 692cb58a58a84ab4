#include "sections/job_context.h"


namespace Vorda {

StepOutcome InDeviceAppFolder(const JobContext& context, const JobControl& job,
                              const std::function<StepOutcome(const std::string&)>& step) {
  StepOutcome outcome = StepOutcome::Success();
  const std::string deviceFolder = context.device.AppFolder(job, outcome);
  return deviceFolder.empty() ? outcome : step(deviceFolder);
}

StepOutcome PullRecordFiles(const JobContext& context, const std::vector<Transfer>& pulls,
                            const std::string& recordFile, const JobControl& job,
                            MissedFiles& missed, std::vector<PulledFile>& pulled) {
  const StepOutcome outcome = context.device.PullAll(pulls, job, missed, &pulled);
  NotePulledFiles(context, pulled, recordFile, job);
  return outcome;
}

void NotePulledFiles(const JobContext& context, const std::vector<PulledFile>& pulled,
                     const std::string& recordFile, const JobControl& job) {
  std::vector<RecordStore::Arrival> arrivals;
  // A file that arrived whole is as big as the device's was: the device's size without asking.
  std::vector<ListedDeviceFile> sizes;
  for (const PulledFile& file : pulled) {
    arrivals.push_back({context.store->FileAt(file.localFile),
                        {JobDevice(job).BookName(), file.devicePath, recordFile, {}}});
    if (const FileStamp arrived = FileStamp::Of(file.localFile); arrived.exists)
      sizes.push_back({file.devicePath, arrived.size});
  }
  context.store->Note(arrivals);
  context.store->NoteDeviceListing(recordFile, JobDevice(job), sizes);
}

}  // namespace Vorda
