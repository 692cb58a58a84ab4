#include "sections/record_device_check.h"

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
  std::vector<std::string> asked;
  for (const std::string& path : input.devicePaths)
    if (!HoldsNulOrLineBreak(path)) asked.push_back(path);
  const std::size_t unasked = input.devicePaths.size() - asked.size();
  std::vector<std::optional<std::uint64_t>> sizes;
  if (!asked.empty()) {
    const std::string step = "Checking the record's files on the device";
    const CommandLine command = Adb::Shell(FileSizesCommand(asked));
    Platform::ToolResult result;
    const CapturedOutput answer = context.device.Capture(command, job, &result);
    const StepOutcome outcome = JudgeToolRun(step, command, result);
    if (!outcome.Done()) return JobEnd(outcome);
    const auto parsed = ParseFileSizes(answer, asked.size());
    if (!parsed || result.outputTruncated || result.outputCut)
      return JobEnd(StepOutcome::Failure(
          step + " failed: the device's answer could not be read (its shell may lack stat)."));
    sizes = *parsed;
    // What the device told, for the rule that frees a record's files there.
    std::vector<ListedDeviceFile> listed;
    for (std::size_t i = 0; i < asked.size(); ++i) listed.push_back({asked[i], sizes[i]});
    context.store->NoteDeviceListing(input.recordFile, JobDevice(job), listed);
  }
  JobEnd end;
  end.summary = DeviceCheckText(asked, sizes, unasked);
  return end;
}

}  // namespace Vorda
