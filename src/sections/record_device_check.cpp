#include "sections/record_device_check.h"

#include <deque>
#include <optional>
#include <utility>

#include "bridge/adb_commands.h"
#include "bridge/device_file_sizes.h"
#include "bridge/safe_command_value.h"

namespace Vorda {

DeviceCheckInput DeviceCheckOf(const ChosenRecord& record) {
  DeviceCheckInput input;
  for (const Transfer& pull : record.plan.pulls) input.devicePaths.push_back(pull.devicePath);
  input.recordFile = record.file;
  return input;
}

JobEnd CheckOnDeviceWork(const JobContext& context, const DeviceCheckInput& input,
                         const JobControl& job) {
  // A path the shell would split into two commands is never sent.
  std::deque<std::string> remaining;
  UnaskedPaths unasked;
  for (const std::string& path : input.devicePaths) {
    if (HoldsNulOrLineBreak(path))
      ++unasked.lineBreaks;
    else
      remaining.push_back(path);
  }
  const std::string step = "Checking the record's files on the device";
  std::vector<std::string> asked;
  std::vector<std::optional<std::uint64_t>> sizes;
  std::optional<StepOutcome> failure;
  // Each run asks what fits one device shell command; their answers line up in the order asked.
  while (!remaining.empty() && !failure) {
    FileSizesBatch batch = TakeFileSizesBatch(remaining);
    unasked.tooLong += batch.tooLong.size();
    if (batch.paths.empty()) continue;
    const CommandLine command = Adb::Shell(FileSizesCommand(batch.paths));
    Platform::ToolResult result;
    const CapturedOutput answer = context.device.Capture(command, job, &result);
    const StepOutcome outcome = JudgeToolRun(step, command, result);
    if (!outcome.Done()) {
      failure = outcome;
      break;
    }
    const auto parsed = ParseFileSizes(answer, batch.paths.size());
    if (!parsed || result.outputTruncated || result.outputCut) {
      failure = StepOutcome::Failure(
          step + " failed: the device's answer could not be read (its shell may lack stat).");
      break;
    }
    asked.insert(asked.end(), batch.paths.begin(), batch.paths.end());
    sizes.insert(sizes.end(), parsed->begin(), parsed->end());
  }
  // What the device told, for the rule that frees a record's files there: the runs that were
  // answered tell the truth even when a later one failed.
  std::vector<ListedDeviceFile> listed;
  for (std::size_t i = 0; i < asked.size(); ++i) listed.push_back({asked[i], sizes[i]});
  if (!listed.empty()) context.store->NoteDeviceListing(input.recordFile, JobDevice(job), listed);
  if (failure) return JobEnd(*failure);
  JobEnd end;
  end.summary = DeviceCheckText(asked, sizes, unasked);
  return end;
}

}  // namespace Vorda
