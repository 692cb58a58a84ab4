#include "bridge/device_bridge.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "bridge/adb_commands.h"
#include "bridge/adb_failure.h"
#include "bridge/captured_output.h"
#include "bridge/device_answers.h"
#include "bridge/output_guard.h"
#include "bridge/safe_command_value.h"

namespace Vorda {

namespace fs = std::filesystem;

namespace {

// Paths handed to adb may carry values that came from the device; one refused value keeps the
// whole command from running, and the operator is told which.
const std::string* FirstRefused(std::initializer_list<const std::string*> values) {
  for (const std::string* value : values)
    if (!IsSafeCommandValue(*value)) return value;
  return nullptr;
}

StepOutcome Refusal(const std::string& value) {
  return StepOutcome::Failure(
      "\"" + value +
      "\" was not used: a path in a command may hold only letters, digits, blanks and "
      "/ . _ - + , = @ :");
}

std::uint64_t SizeOf(const std::string& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Where adb puts a pulled file: into a folder under the file's own name, otherwise at the path.
std::string PulledFilePath(const std::string& devicePath, const std::string& localPath) {
  std::error_code error;
  if (!fs::is_directory(localPath, error)) return localPath;
  const std::size_t slash = devicePath.find_last_of('/');
  return (fs::path(localPath) / devicePath.substr(slash == std::string::npos ? 0 : slash + 1))
      .string();
}

}  // namespace

const char* const DeviceBridge::kStorageMessage =
    "Failed to obtain EXTERNAL_STORAGE variable.\n\nCheck whether the device is connected and "
    "try again";

std::string FormatTransferSize(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = 1024 * kKiB;
  if (bytes < kMiB) return std::to_string(bytes / kKiB) + " KB";
  return std::to_string(bytes / kMiB) + " MB";
}

PullCounter::PullCounter(const JobControl& job, std::size_t files) : m_job(job), m_files(files) {}

void PullCounter::StartFile(const std::string& localFile) {
  ++m_current;
  m_localFile = localFile;
  m_currentBytes = 0;
  Report();
}

void PullCounter::Tick() {
  // The file being replaced may still hold an older copy's bytes for a moment: only growth
  // beyond what was counted is believed.
  m_currentBytes = SizeOf(m_localFile);
  Report();
}

void PullCounter::FinishFile() {
  m_finishedBytes += SizeOf(m_localFile);
  m_currentBytes = 0;
  m_localFile.clear();
  Report();
}

void PullCounter::Report() {
  const std::string text = "Pulling " + std::to_string(m_current) + " / " +
                           std::to_string(m_files) + " files, " +
                           FormatTransferSize(m_finishedBytes + m_currentBytes) +
                           ", press to cancel";
  if (text == m_shown) return;
  m_shown = text;
  m_job.ReportProgress(text);
}

Platform::ToolResult DeviceBridge::Run(const CommandLine& command, const JobControl& job,
                                       Platform::RunOptions options) const {
  options.cancel = &job.Token();
  return Platform::RunTool(command, options);
}

CapturedOutput DeviceBridge::Capture(const CommandLine& command, const JobControl& job,
                                     Platform::ToolResult* result) const {
  Platform::RunOptions options;
  options.captureOutput = true;
  Platform::ToolResult run = Run(command, job, options);
  CapturedOutputBuilder builder;
  builder.Append(run.output);
  CapturedOutput lines = builder.Finish();
  if (result != nullptr) *result = std::move(run);
  return lines;
}

std::string DeviceBridge::AppFolder(const JobControl& job, StepOutcome& outcome) const {
  const CommandLine command = Adb::Shell(Adb::kEchoExternalStorage);
  Platform::ToolResult result;
  const CapturedOutput output = Capture(command, job, &result);
  if (result.cancelled) {
    outcome = StepOutcome::Cancel();
    return {};
  }
  if (!result.started) {
    outcome = StepOutcome::Failure(CannotRunText(command, result));
    return {};
  }
  if (const std::optional<std::string> storage = ParseStorageAnswer(output)) {
    outcome = StepOutcome::Success();
    return *storage + "/" + m_appFolderName;
  }
  // adb's own reason comes first; the storage text alone says nothing about it.
  const AdbCause cause = FindAdbCause(result.errorTail + "\n" + result.outputTail);
  outcome = StepOutcome::Failure(
      cause == AdbCause::None ? std::string(kStorageMessage)
                              : DescribeAdbCause(cause) + "\n\n" + kStorageMessage,
      cause);
  return {};
}

StepOutcome DeviceBridge::Push(const std::string& localPath, const std::string& devicePath,
                               const JobControl& job) const {
  if (const std::string* refused = FirstRefused({&localPath, &devicePath})) return Refusal(*refused);
  const CommandLine command = Adb::Push(localPath, devicePath);
  return JudgeToolRun("Copying " + localPath + " to " + devicePath, command, Run(command, job));
}

StepOutcome DeviceBridge::Pull(const std::string& devicePath, const std::string& localPath,
                               const JobControl& job, PullCounter* counter) const {
  if (devicePath.empty() || localPath.empty()) return StepOutcome::Success();
  if (const std::string* refused = FirstRefused({&devicePath, &localPath})) return Refusal(*refused);

  const std::string localFile = PulledFilePath(devicePath, localPath);
  const OutputGuard halfFile(localFile);
  Platform::RunOptions options;
  if (counter != nullptr) {
    counter->StartFile(localFile);
    options.onTick = [counter] { counter->Tick(); };
  }
  const CommandLine command = Adb::Pull(devicePath, localPath);
  const Platform::ToolResult result = Run(command, job, options);
  if (result.cancelled) halfFile.RemoveIfWritten();
  if (counter != nullptr) counter->FinishFile();
  return JudgeToolRun("Pulling " + devicePath, command, result);
}

void MissedFiles::Add(const std::string& path, const StepOutcome& outcome) {
  const std::string& message = outcome.Message();
  const std::size_t lastBreak = message.find_last_of('\n');
  const std::string reason =
      lastBreak == std::string::npos ? message : message.substr(lastBreak + 1);
  // adb's own words usually name the file already.
  m_text += "\n" + (reason.find(path) != std::string::npos ? reason : path + ": " + reason);
}

StepOutcome MissedFiles::Outcome(const std::string& heading) const {
  if (m_text.empty()) return StepOutcome::Success();
  return StepOutcome::Failure(heading + "\n" + m_text);
}

StepOutcome DeviceBridge::PullAll(const std::vector<Transfer>& transfers, const JobControl& job,
                                  MissedFiles& missed) const {
  PullCounter counter(job, transfers.size());
  for (const Transfer& transfer : transfers) {
    if (!transfer.refusal.empty()) {
      missed.Add(transfer.devicePath, StepOutcome::Failure(transfer.refusal));
      continue;
    }
    const StepOutcome outcome = Pull(transfer.devicePath, transfer.localPath, job, &counter);
    if (outcome.Cancelled() || outcome.StopsDeviceWork()) return outcome;
    if (outcome.Failed()) missed.Add(transfer.devicePath, outcome);
  }
  return StepOutcome::Success();
}

StepOutcome DeviceBridge::RemoveAll(const std::vector<std::string>& devicePaths,
                                    const JobControl& job, MissedFiles& missed) const {
  for (const std::string& path : devicePaths) {
    const StepOutcome outcome = RemoveFile(path, job);
    if (outcome.Cancelled() || outcome.StopsDeviceWork()) return outcome;
    if (outcome.Failed()) missed.Add(path, outcome);
  }
  return StepOutcome::Success();
}

StepOutcome DeviceBridge::RunShellStep(const std::string& step, const std::string& shellCommand,
                                       const JobControl& job) const {
  const CommandLine command = Adb::Shell(shellCommand);
  const Platform::ToolResult result = Run(command, job);
  StepOutcome outcome = JudgeToolRun(step, command, result);
  if (outcome.Done() && !LastLines(result.outputTail).empty())
    return StepOutcome::Failure(step + " failed.\n\nThe device said:\n" +
                                LastLines(result.outputTail));
  return outcome;
}

StepOutcome DeviceBridge::RemoveFile(const std::string& devicePath, const JobControl& job) const {
  if (devicePath.empty()) return StepOutcome::Success();
  if (!IsSafeCommandValue(devicePath)) return Refusal(devicePath);
  return RunShellStep("Deleting " + devicePath, Adb::RemoveFileCommand(devicePath), job);
}

StepOutcome DeviceBridge::RemoveFolder(const std::string& devicePath,
                                       const JobControl& job) const {
  if (devicePath.empty()) return StepOutcome::Success();
  if (!IsSafeCommandValue(devicePath)) return Refusal(devicePath);
  return RunShellStep("Deleting " + devicePath, Adb::RemoveFolderCommand(devicePath), job);
}

StepOutcome DeviceBridge::ListFiles(const std::string& folder, const std::string& extension,
                                    const JobControl& job, std::vector<std::string>& names) const {
  names.clear();
  // The device's shell expands the pattern and lists each match by its full path.
  const CommandLine command = Adb::Shell("ls " + folder + "/*." + extension);
  Platform::ToolResult result;
  const CapturedOutput listing = Capture(command, job, &result);
  StepOutcome outcome = JudgeToolRun("Listing the records on the device", command, result);
  // ls fails when nothing matches, and an older device's shell prints that complaint among
  // the names; only lines inside the folder name files.
  if (outcome.Failed() && !outcome.StopsDeviceWork()) outcome = StepOutcome::Success();
  if (!outcome.Done()) return outcome;
  CapturedOutput inFolder;
  for (const std::string& line : listing)
    if (line.starts_with(folder + "/")) inFolder.push_back(line);
  names = ListedFileNames(inFolder, folder);
  return outcome;
}

StepOutcome DeviceBridge::Install(const std::string& packageFile, const JobControl& job) const {
  const CommandLine command = Adb::Install(packageFile);
  return JudgeToolRun("Installing " + packageFile, command, Run(command, job));
}

StepOutcome DeviceBridge::Uninstall(const std::string& packageName, const JobControl& job) const {
  const std::string step = "Uninstalling " + packageName;
  const CommandLine stateCommand = Adb::GetState();
  Platform::ToolResult state;
  const DeviceState deviceState = ParseDeviceState(Capture(stateCommand, job, &state));
  if (state.cancelled) return StepOutcome::Cancel();
  if (!state.started) return StepOutcome::Failure(CannotRunText(stateCommand, state));
  if (deviceState != DeviceState::Ready) {
    AdbCause cause = FindAdbCause(state.errorTail + "\n" + state.outputTail);
    if (cause == AdbCause::None && deviceState == DeviceState::Offline) cause = AdbCause::Offline;
    if (cause == AdbCause::None && deviceState == DeviceState::Unauthorized)
      cause = AdbCause::Unauthorized;
    if (cause == AdbCause::None && deviceState == DeviceState::NoPermission)
      cause = AdbCause::NoPermission;
    if (cause == AdbCause::None && deviceState == DeviceState::None) cause = AdbCause::NoDevice;
    if (cause == AdbCause::None)
      return StepOutcome::Failure(step + " failed: the device is not ready (it is in state \"" +
                                  LastLines(state.outputTail, 1) + "\").");
    return StepOutcome::Failure(FailureText(step, stateCommand, state, cause), cause);
  }
  const CommandLine command = Adb::Uninstall(packageName);
  return JudgeToolRun(step, command, Run(command, job));
}

}  // namespace Vorda
