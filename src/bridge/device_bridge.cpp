#include "bridge/device_bridge.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "bridge/adb_commands.h"
#include "bridge/adb_failure.h"
#include "bridge/argument_batches.h"
#include "bridge/captured_output.h"
#include "bridge/device_answers.h"
#include "bridge/listed_lines.h"
#include "bridge/output_guard.h"
#include "bridge/safe_command_value.h"
#include "platform/path_text.h"

namespace Vorda {

namespace fs = std::filesystem;

namespace {

StepOutcome Refusal(const std::string& path, const std::string& reason) {
  return StepOutcome::Failure("\"" + ShownValue(path) + "\" was not used: " + reason);
}

// Paths go to adb as arguments of their own, to its file service as they are, and to the
// device's shell quoted: what is refused is only what none of these can carry faithfully, and
// what adb would take for something other than a path. Device paths may come from the device;
// local ones are the program's own, but a name from the device may end up in them.
constexpr const char* kBrokenPathReason = "a path may not hold a line break or a NUL byte";

std::optional<StepOutcome> DevicePathRefusal(const std::string& path) {
  if (HoldsNulOrLineBreak(path)) return Refusal(path, kBrokenPathReason);
  if (!IsDevicePath(path)) return Refusal(path, "a device path must start with \"/\"");
  return std::nullopt;
}

std::optional<StepOutcome> LocalPathRefusal(const std::string& path) {
  if (HoldsNulOrLineBreak(path)) return Refusal(path, kBrokenPathReason);
  if (path.starts_with('-'))
    return Refusal(path, "adb would read a path that starts with \"-\" as an option");
  return std::nullopt;
}

// The device path is judged first, so when both paths are unfit the refusal names the device path.
std::optional<StepOutcome> TransferRefusal(const std::string& devicePath,
                                           const std::string& localPath) {
  if (std::optional<StepOutcome> refusal = DevicePathRefusal(devicePath)) return refusal;
  return LocalPathRefusal(localPath);
}

// Takes what follows the last slash: "/sdcard/a/b.jpg" gives "b.jpg", and a path without a slash
// comes back unchanged.
std::string BaseName(const std::string& devicePath) {
  const std::size_t slash = devicePath.find_last_of('/');
  return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

// The line of `text` that names `path`, quoted the way adb quotes it; empty when none does.
std::string LineNaming(const std::string& text, const std::string& path) {
  // The quotes are part of the search, so a search for '/f/a.jpg' does not stop at a line about
  // '/f/a.jpg.bak'. The first line that matches is returned.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("'" + path + "'") != std::string::npos) return line;
  return {};
}

// Where adb puts a pulled file: into a folder under the file's own name, otherwise at the path.
std::string PulledFilePath(const std::string& devicePath, const std::string& localPath) {
  // Given an error_code, is_directory does not throw: a path that is missing or cannot be examined
  // counts as no folder and is returned as it was given.
  std::error_code error;
  const fs::path local = Platform::PathFromUtf8(localPath);
  if (!fs::is_directory(local, error)) return localPath;
  return Platform::Utf8FromPath(local / Platform::PathFromUtf8(BaseName(devicePath)));
}

}  // namespace

// adb takes -s as a global option, which has to stand before the subcommand, hence the insertion
// right after the program's path: {adb, pull, A, B} becomes {adb, -s, SERIAL, pull, A, B}. Without
// a serial, for another tool, or with an empty vector, the command is returned unchanged.
CommandLine ForDevice(CommandLine command, const std::string& serial) {
  if (serial.empty() || command.tool != Tool::Adb || command.argv.empty()) return command;
  command.argv.insert(command.argv.begin() + 1, {"-s", serial});
  return command;
}

const char* const DeviceBridge::kStorageMessage =
    "Failed to obtain EXTERNAL_STORAGE variable.\n\nCheck whether the device is connected and "
    "try again";

PullCounter::PullCounter(const JobControl& job, std::size_t files) : m_job(job), m_files(files) {}

// The stamps taken here are what Tick and FinishPull compare against, so this has to run after
// older files were set aside and before adb starts writing.
void PullCounter::StartPull(const std::vector<std::string>& localFiles) {
  m_watched.clear();
  for (const std::string& file : localFiles) m_watched.push_back({file, FileStamp::Of(file)});
  Report(0, 0);
}

// Only a file whose stamp changed counts: a file the pull could not set aside first still
// holds the older copy's bytes until adb opens it.
void PullCounter::Tick() {
  std::size_t changed = 0;
  std::uint64_t bytes = 0;
  for (const Watched& watched : m_watched) {
    const FileStamp now = FileStamp::Of(watched.path);
    if (!now.exists || now == watched.before) continue;
    ++changed;
    bytes += now.size;
  }
  // The file being written is counted among the bytes, not yet among the files.
  Report(changed > 0 ? changed - 1 : 0, bytes);
}

// The pull's figures are moved into the running totals before the report, which is then given
// zeros so that nothing is counted twice. `arrived` comes from the caller, which has judged the
// run.
void PullCounter::FinishPull(std::size_t arrived) {
  std::uint64_t bytes = 0;
  for (const Watched& watched : m_watched) {
    const FileStamp now = FileStamp::Of(watched.path);
    if (now.exists && now != watched.before) bytes += now.size;
  }
  m_done += arrived;
  m_doneBytes += bytes;
  m_watched.clear();
  Report(0, 0);
}

void PullCounter::Report(std::size_t doneInPull, std::uint64_t bytesInPull) {
  JobProgress progress = ProgressOf(JobStep::Pulling);
  progress.done = std::min(m_files, m_done + doneInPull);
  progress.total = m_files;
  progress.bytesDone = m_doneBytes + bytesInPull;
  if (progress == m_shown) return;
  m_shown = progress;
  m_job.ReportProgress(std::move(progress));
}

// `options` is a copy, so the cancel token can be set here while the caller's capture and tick
// settings are kept. The serial is added only to the vector that runs: callers judge the result
// with the command as they built it, without the serial.
Platform::ToolResult DeviceBridge::Run(const CommandLine& command, const JobControl& job,
                                       Platform::RunOptions options) const {
  options.cancel = &job.Token();
  return Platform::RunTool(ForDevice(command, job.Device()).argv, options);
}

CapturedOutput DeviceBridge::Capture(const CommandLine& command, const JobControl& job,
                                     Platform::ToolResult* result) const {
  // Going through Run gives captured commands the same serial and cancel token as the others.
  // CaptureLines calls the lambda before it returns, so capturing by reference is sound here.
  return CaptureLines(
      [&](const Platform::RunOptions& options) { return Run(command, job, options); }, result);
}

// Returns the app's folder on the device's storage, so an answer of "/sdcard" gives "/sdcard/"
// followed by m_appFolderName. An empty string means there is no folder to use, and `outcome`,
// which is set on every path, tells why.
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
  // An answer that came with a failure is not trusted.
  const std::optional<std::string> storage =
      result.Succeeded() ? ParseStorageAnswer(output) : std::nullopt;
  if (storage) {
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
  // Checked before the command is built, so a refused path never reaches adb.
  if (const std::optional<StepOutcome> refusal = TransferRefusal(devicePath, localPath))
    return *refusal;
  const CommandLine command = Adb::Push(localPath, devicePath);
  return JudgeToolRun("Copying " + localPath + " to " + devicePath, command, Run(command, job));
}

// The adb run that found the device gone: the series' end is told in its words.
struct DeviceBridge::StoppedRun {
  CommandLine command;
  Platform::ToolResult result;
  AdbCause cause;
};

StepOutcome DeviceBridge::Pull(const std::string& devicePath, const std::string& localPath,
                               const JobControl& job, PullCounter* counter,
                               std::vector<PulledFile>* pulled) const {
  return PullOne(devicePath, localPath, job, counter, pulled, nullptr);
}

StepOutcome DeviceBridge::PullOne(const std::string& devicePath, const std::string& localPath,
                                  const JobControl& job, PullCounter* counter,
                                  std::vector<PulledFile>* pulled,
                                  std::optional<StoppedRun>* stopped) const {
  if (devicePath.empty() || localPath.empty()) return StepOutcome::Success();
  if (const std::optional<StepOutcome> refusal = TransferRefusal(devicePath, localPath))
    return *refusal;

  const std::string localFile = PulledFilePath(devicePath, localPath);
  ReplacedFile earlier(localFile);
  if (!earlier.Problem().empty()) return StepOutcome::Failure(earlier.Problem());
  Platform::RunOptions options;
  if (counter != nullptr) {
    counter->StartPull({localFile});
    options.onTick = [counter] { counter->Tick(); };
  }
  const CommandLine command = Adb::Pull(devicePath, localPath);
  const Platform::ToolResult result = Run(command, job, options);
  const StepOutcome outcome = JudgeToolRun("Pulling " + devicePath, command, result);
  if (outcome.Done()) {
    earlier.Keep();
    if (pulled != nullptr) pulled->push_back({devicePath, localFile});
  } else {
    earlier.Restore();
  }
  if (counter != nullptr) counter->FinishPull(outcome.Done() ? 1 : 0);
  if (stopped != nullptr && outcome.StopsDeviceWork())
    *stopped = StoppedRun{command, result, outcome.Cause()};
  return outcome;
}

void MissedFiles::Add(const std::string& path, const StepOutcome& outcome) {
  const std::string& message = outcome.Message();
  const std::size_t lastBreak = message.find_last_of('\n');
  const std::string reason =
      lastBreak == std::string::npos ? message : message.substr(lastBreak + 1);
  // adb's own words and a refusal usually name the file already.
  const std::string shown = ShownValue(path);
  m_reasons.push_back(reason.find(shown) != std::string::npos ? reason : shown + ": " + reason);
  // "remote object '...' does not exist" says all there is to say.
  const AdbCause cause = outcome.Cause();
  if (cause != AdbCause::None && cause != AdbCause::RemoteNotFound &&
      std::find(m_causes.begin(), m_causes.end(), cause) == m_causes.end())
    m_causes.push_back(cause);
}

void MissedFiles::AddUnreached(const std::string& path) { m_unreached.push_back(ShownValue(path)); }

StepOutcome MissedFiles::Outcome(const std::string& heading, const StepOutcome& series) const {
  if (series.Cancelled() || (series.Failed() && Empty())) return series;
  if (Empty()) return StepOutcome::Success();
  std::string list;
  for (const std::string& line : m_reasons) list += "\n" + line;
  // Thousands of files may be left when the device goes: the box names the first of them.
  list += ListedLines(m_unreached);
  std::string text = heading + "\n" + list;
  for (const AdbCause cause : m_causes) {
    const std::string words = DescribeAdbCause(cause);
    if (series.Message().find(words) == std::string::npos) text += "\n\n" + words;
  }
  if (series.Failed()) return StepOutcome::Failure(series.Message() + "\n\n" + text, series.Cause());
  return StepOutcome::Failure(text);
}

StepOutcome DeviceBridge::PullAll(const std::vector<Transfer>& transfers, const JobControl& job,
                                  MissedFiles& missed, std::vector<PulledFile>* pulled) const {
  PullCounter counter(job, transfers.size());
  const std::size_t missedBefore = missed.Count();
  // Files that land in one folder under their own names, per folder, in the order given.
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  std::vector<const Transfer*> singles;
  for (const Transfer& transfer : transfers) {
    if (!transfer.refusal.empty()) {
      missed.Add(transfer.devicePath, StepOutcome::Failure(transfer.refusal));
      continue;
    }
    if (transfer.devicePath.empty() || transfer.localPath.empty()) continue;
    if (const std::optional<StepOutcome> refusal =
            TransferRefusal(transfer.devicePath, transfer.localPath)) {
      missed.Add(transfer.devicePath, *refusal);
      continue;
    }
    if (transfer.folder.empty()) {
      singles.push_back(&transfer);
      continue;
    }
    auto group = std::find_if(folders.begin(), folders.end(),
                              [&](const auto& entry) { return entry.first == transfer.folder; });
    if (group == folders.end()) group = folders.insert(folders.end(), {transfer.folder, {}});
    group->second.push_back(transfer.devicePath);
  }
  std::optional<StoppedRun> stopped;
  std::size_t folder = 0;
  for (; folder < folders.size() && !stopped; ++folder) {
    const StepOutcome outcome = PullIntoFolder(folders[folder].second, folders[folder].first, job,
                                               counter, missed, pulled, stopped);
    if (!outcome.Done() && !stopped) return outcome;
  }
  std::size_t single = 0;
  for (; single < singles.size() && !stopped; ++single) {
    const Transfer& transfer = *singles[single];
    const StepOutcome outcome =
        PullOne(transfer.devicePath, transfer.localPath, job, &counter, pulled, &stopped);
    if (outcome.Cancelled()) return outcome;
    if (stopped)
      missed.AddUnreached(transfer.devicePath);
    else if (outcome.Failed())
      missed.Add(transfer.devicePath, outcome);
  }
  if (!stopped) return StepOutcome::Success();

  // Whichever run found the device gone, the box counts and names every file that did not come.
  for (; folder < folders.size(); ++folder)
    for (const std::string& source : folders[folder].second) missed.AddUnreached(source);
  for (; single < singles.size(); ++single) missed.AddUnreached(singles[single]->devicePath);
  const std::size_t notCome = missed.Count() - missedBefore;
  const std::string step =
      "Pulling " + std::to_string(notCome) + (notCome == 1 ? " file" : " files");
  return StepOutcome::Failure(
      FailureText(step, stopped->command, stopped->result, stopped->cause), stopped->cause);
}

StepOutcome DeviceBridge::PullIntoFolder(const std::vector<std::string>& sources,
                                         const std::string& folder, const JobControl& job,
                                         PullCounter& counter, MissedFiles& missed,
                                         std::vector<PulledFile>* pulled,
                                         std::optional<StoppedRun>& stopped) const {
  std::deque<std::string> remaining(sources.begin(), sources.end());
  // The line that runs is measured as it will be: the device named, the folder last.
  const Platform::ArgumentVector fixed = ForDevice(Adb::PullFiles({}, folder), job.Device()).argv;
  while (!remaining.empty()) {
    ArgumentBatch taken = TakeBatch(remaining, fixed);
    for (const std::string& source : taken.tooLong)
      missed.Add(source, Refusal(source, "the command line that would fetch it is longer than "
                                         "this computer lets a program have"));
    std::vector<std::string> batch = std::move(taken.arguments);
    std::vector<std::string> targets;
    // Every file this run replaces stays as it was until its successor has arrived whole.
    std::vector<std::unique_ptr<ReplacedFile>> earlier;
    std::vector<FileStamp> before;
    for (std::size_t i = 0; i < batch.size();) {
      const std::string target = folder + "/" + BaseName(batch[i]);
      auto kept = std::make_unique<ReplacedFile>(target);
      if (!kept->Problem().empty()) {
        missed.Add(batch[i], StepOutcome::Failure(kept->Problem()));
        batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      targets.push_back(target);
      earlier.push_back(std::move(kept));
      before.push_back(FileStamp::Of(target));
      ++i;
    }
    if (batch.empty()) continue;
    Platform::RunOptions options;
    counter.StartPull(targets);
    options.onTick = [&counter] { counter.Tick(); };
    const CommandLine command = Adb::PullFiles(batch, folder);
    const Platform::ToolResult result = Run(command, job, options);

    std::vector<bool> arrived(batch.size());
    std::size_t arrivedCount = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const FileStamp now = FileStamp::Of(targets[i]);
      arrived[i] = now.exists && now != before[i];
      arrivedCount += arrived[i] ? 1 : 0;
    }
    if (result.cancelled) {
      // adb takes the files in turn: the last one it touched is the one it was writing.
      for (std::size_t i = batch.size(); i-- > 0;) {
        if (!arrived[i]) continue;
        arrived[i] = false;
        break;
      }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!arrived[i]) {
        earlier[i]->Restore();
        continue;
      }
      earlier[i]->Keep();
      if (pulled != nullptr) pulled->push_back({batch[i], targets[i]});
    }
    if (result.cancelled) return StepOutcome::Cancel();
    counter.FinishPull(arrivedCount);
    const StepOutcome outcome =
        JudgeToolRun("Pulling " + std::to_string(batch.size()) + " files", command, result);
    if (outcome.Done()) continue;
    if (!result.started) return outcome;
    if (outcome.StopsDeviceWork()) {
      stopped = StoppedRun{command, result, outcome.Cause()};
      for (std::size_t i = 0; i < batch.size(); ++i)
        if (!arrived[i]) missed.AddUnreached(batch[i]);
      for (const std::string& source : remaining) missed.AddUnreached(source);
      return outcome;
    }

    // Files adb named in its complaint did not come; those it may never have reached are
    // tried again in the next run.
    const std::string said = result.errorTail + "\n" + result.outputTail;
    std::vector<std::string> retry;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (arrived[i]) continue;
      // adb names the device's file, or the one it writes here ("cannot write '...'").
      std::string line = LineNaming(said, batch[i]);
      if (line.empty()) line = LineNaming(said, targets[i]);
      if (line.empty())
        retry.push_back(batch[i]);
      else
        missed.Add(batch[i], StepOutcome::Failure(line, FindAdbCause(line)));
    }
    // Nothing tells the files apart: the first one is blamed, so the series always moves on.
    if (retry.size() == batch.size() - arrivedCount && !retry.empty()) {
      missed.Add(retry.front(), outcome);
      retry.erase(retry.begin());
    }
    remaining.insert(remaining.begin(), retry.begin(), retry.end());
  }
  return StepOutcome::Success();
}

StepOutcome DeviceBridge::RemoveAll(const std::vector<std::string>& devicePaths,
                                    const JobControl& job, MissedFiles& missed,
                                    std::vector<std::string>* removed) const {
  for (const std::string& path : devicePaths) {
    const StepOutcome outcome = RemoveFile(path, job);
    if (outcome.Cancelled() || outcome.StopsDeviceWork()) return outcome;
    if (outcome.Failed())
      missed.Add(path, outcome);
    else if (removed != nullptr && !path.empty())
      removed->push_back(path);
  }
  return StepOutcome::Success();
}

StepOutcome DeviceBridge::RunShellStep(const std::string& step, const std::string& shellCommand,
                                       const JobControl& job) const {
  const CommandLine command = Adb::Shell(shellCommand);
  const Platform::ToolResult result = Run(command, job);
  StepOutcome outcome = JudgeToolRun(step, command, result);
  // A shell command can fail while adb itself ends well, so any text left in the output counts as
  // a complaint. Only commands that print nothing when they succeed can be run through here.
  if (outcome.Done() && !LastLines(result.outputTail).empty())
    return StepOutcome::Failure(step + " failed.\n\nThe device said:\n" +
                                LastLines(result.outputTail));
  return outcome;
}

StepOutcome DeviceBridge::RemoveFile(const std::string& devicePath, const JobControl& job) const {
  // An empty path means there is nothing to delete and must not reach the shell command.
  if (devicePath.empty()) return StepOutcome::Success();
  if (const std::optional<StepOutcome> refusal = DevicePathRefusal(devicePath)) return *refusal;
  return RunShellStep("Deleting " + devicePath, Adb::RemoveFileCommand(devicePath), job);
}

StepOutcome DeviceBridge::RemoveFolder(const std::string& devicePath,
                                       const JobControl& job) const {
  if (devicePath.empty()) return StepOutcome::Success();
  // The path is judged before it becomes part of a command that deletes a whole folder.
  if (const std::optional<StepOutcome> refusal = DevicePathRefusal(devicePath)) return *refusal;
  return RunShellStep("Deleting " + devicePath, Adb::RemoveFolderCommand(devicePath), job);
}

StepOutcome DeviceBridge::ListFiles(const std::string& folder, const std::string& extension,
                                    const JobControl& job, std::vector<std::string>& names) const {
  // Cleared first, so an early return does not leave the names of an earlier listing with the
  // caller.
  names.clear();
  if (const std::optional<StepOutcome> refusal = DevicePathRefusal(folder)) return *refusal;
  // The device's shell expands the pattern and lists each match by its full path.
  const CommandLine command = Adb::Shell(Adb::ListFilesCommand(folder, extension));
  Platform::ToolResult result;
  const CapturedOutput listing = Capture(command, job, &result);
  StepOutcome outcome = JudgeToolRun("Listing the records on the device", command, result);
  // ls fails when nothing matches, and an older device's shell prints that complaint among
  // the names; only lines inside the folder name files.
  if (outcome.Failed() && !outcome.StopsDeviceWork()) outcome = StepOutcome::Success();
  if (!outcome.Done()) return outcome;
  // The names are filled in before the checks for an incomplete listing, so a caller that gets one
  // of the two failures below still has the names that were read.
  names = ListedFileNames(listing, folder, extension);
  if (result.outputTruncated) {
    // outputTruncated is set both for too many bytes and for too many lines. A listing of exactly
    // kMaxEntries (65536) entries is put down to the line bound; otherwise the byte bound is
    // named, shifted right by 20 bits to give MiB.
    const std::string bound =
        listing.size() == CapturedOutputBuilder::kMaxEntries
            ? std::to_string(CapturedOutputBuilder::kMaxEntries) + " lines"
            : std::to_string(Platform::kMaxCapturedOutput >> 20) + " MiB";
    return StepOutcome::Failure("The device listed more records than can be read at once (" +
                                bound + " of names); only the first " +
                                std::to_string(names.size()) + " were fetched.");
  }
  if (result.outputCut)
    return StepOutcome::Failure("The device's list of records may not be whole (" +
                                OutputCutText(command) + "); only the first " +
                                std::to_string(names.size()) + " were fetched.");
  return outcome;
}

namespace {

// adb's exit status is not enough for the package manager: with a device that has no shell
// protocol it may refuse with adb ending well; with one that has it (and a streamed install)
// adb ends with exit status 1, and the refusal is the cause to tell unless adb's words name a
// more precise one.
StepOutcome JudgePackageStep(const std::string& step, const CommandLine& command,
                             const Platform::ToolResult& result) {
  StepOutcome outcome = JudgeToolRun(step, command, result);
  // A failure whose cause is known (no space on the device…) keeps its own words.
  if (!outcome.Done() && (!outcome.Failed() || outcome.Cause() != AdbCause::None))
    return outcome;
  const std::string refusal = PackageManagerFailure(result.outputTail + "\n" + result.errorTail);
  if (refusal.empty()) return outcome;
  return StepOutcome::Failure(step + " failed: the device's package manager refused.\n\nadb said:\n" +
                              refusal);
}

}  // namespace

StepOutcome DeviceBridge::Install(const std::string& packageFile, const JobControl& job) const {
  const CommandLine command = Adb::Install(packageFile);
  return JudgePackageStep("Installing " + packageFile, command, Run(command, job));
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
    if (cause == AdbCause::None && (deviceState == DeviceState::Unauthorized ||
                                    deviceState == DeviceState::Authorizing))
      cause = AdbCause::Unauthorized;
    if (cause == AdbCause::None && deviceState == DeviceState::Connecting)
      cause = AdbCause::Connecting;
    if (cause == AdbCause::None && deviceState == DeviceState::NoPermission)
      cause = AdbCause::NoPermission;
    if (cause == AdbCause::None && deviceState == DeviceState::None) cause = AdbCause::NoDevice;
    if (cause == AdbCause::None)
      return StepOutcome::Failure(step + " failed: the device is not ready (it is in state \"" +
                                  LastLines(state.outputTail, 1) + "\").");
    return StepOutcome::Failure(FailureText(step, stateCommand, state, cause), cause);
  }
  const CommandLine command = Adb::Uninstall(packageName);
  return JudgePackageStep(step, command, Run(command, job));
}

}  // namespace Vorda
