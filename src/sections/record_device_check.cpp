#include "sections/record_device_check.h"

#include "bridge/adb_commands.h"
#include "bridge/device_file_sizes.h"
#include "bridge/safe_command_value.h"

namespace Vorda {

namespace {

std::string OwnName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DeviceCheckInput DeviceCheckOf(const RecordPlan& plan) {
  DeviceCheckInput input;
  for (const Transfer& pull : plan.pulls) input.devicePaths.push_back(pull.devicePath);
  return input;
}

std::string DeviceCheckText(const std::vector<std::string>& devicePaths,
                            const std::vector<std::optional<std::uint64_t>>& sizes,
                            std::size_t unasked) {
  std::size_t there = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < sizes.size() && i < devicePaths.size(); ++i) {
    if (sizes[i]) {
      ++there;
      bytes += *sizes[i];
    } else {
      missing.push_back(ShownValue(OwnName(devicePaths[i])));
    }
  }
  std::string text = "on the device: " + CountedText(there, "file");
  if (there > 0) text += ", " + FormatTransferSize(bytes);
  if (!missing.empty()) {
    text += "; " + std::to_string(missing.size()) + " missing (" + missing.front();
    if (missing.size() > 1) text += missing.size() == 2 ? ", " + missing[1] : " and others";
    text += ")";
  }
  if (unasked > 0) text += "; " + std::to_string(unasked) + " not asked (a line break in the name)";
  return text;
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
  }
  JobEnd end;
  end.summary = DeviceCheckText(asked, sizes, unasked);
  return end;
}

}  // namespace Vorda
