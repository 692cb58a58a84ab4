#include "sections/job_context.h"

#include "sections/file_origins.h"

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
  if (!pulled.empty()) {
    FileOrigins origins(context.localDataFolder);
    for (const PulledFile& file : pulled)
      origins.Note(file.localFile, {job.Identity().BookName(), file.devicePath, recordFile, {}});
    origins.Save();
  }
  return outcome;
}

}  // namespace Vorda
