#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_line.h"
#include "bridge/job_control.h"
#include "bridge/job_progress.h"
#include "bridge/output_guard.h"
#include "bridge/step_outcome.h"
#include "platform/process.h"

// The device work of the program, without any window: every adb call it makes, each judged
// and told in words. Runs on a job's worker; holds nothing but the app folder's name, so one
// bridge serves any number of threads.

namespace Vorda {

// Counts what a series of pulls has brought in so far and tells the job: the files that have
// arrived of how many, and the bytes ("Pulling 3 / 9 files, 412 MB, press to cancel").
//
// The count is the growth of the local file, not adb's own progress: adb prints that only when
// its output is a terminal and TERM names a capable one (through our pipe it prints nothing),
// in a format of its own with escape codes, and a pseudo-terminal to fool it would exist in
// another form on Windows. The local file needs nothing from adb on either platform. The total
// is not shown: the device would have to be asked for every file's size first.
class PullCounter {
public:
  PullCounter(const JobControl& job, std::size_t files);
  // The next pull begins; these are the local files it may write.
  void StartPull(const std::vector<std::string>& localFiles);
  // Looks at how far the files of the current pull have grown.
  void Tick();
  // The current pull has ended; `arrived` of its files came.
  void FinishPull(std::size_t arrived);

private:
  struct Watched {
    std::string path;
    FileStamp before;
  };
  void Report(std::size_t doneInPull, std::uint64_t bytesInPull);

  const JobControl& m_job;
  std::size_t m_files;
  std::size_t m_done = 0;
  std::uint64_t m_doneBytes = 0;
  std::vector<Watched> m_watched;
  std::optional<JobProgress> m_shown;
};

// One file to pull: from the device path to the local file. A transfer with a refusal is not
// run but told as missed, with that reason. `folder`, when set, is the local file's folder and
// says that the file keeps the device file's own name there, so that it can share an adb run
// with the others that land in that folder; without it the file is pulled on its own.
struct Transfer {
  std::string devicePath;
  std::string localPath;
  std::string refusal;
  std::string folder;
  bool operator==(const Transfer&) const = default;
};

// A file that arrived whole: where it came from on the device and where it is now.
struct PulledFile {
  std::string devicePath;
  std::string localFile;
};

// The files of a series that did not arrive or could not be deleted, each with the last line
// of its reason, and those the series never came to because the device went; told as one box
// at the end.
class MissedFiles {
public:
  void Add(const std::string& path, const StepOutcome& outcome);
  // A file left out because the series stopped: its reason is the series' own, told once.
  void AddUnreached(const std::string& path);
  bool Empty() const { return m_reasons.empty() && m_unreached.empty(); }
  std::size_t Count() const { return m_reasons.size() + m_unreached.size(); }
  // A failure listing the files under `heading`; done when none was missed. A series that
  // failed as a whole (`series`) is told first, the files below it; a cancel stays a cancel.
  StepOutcome Outcome(const std::string& heading,
                      const StepOutcome& series = StepOutcome::Success()) const;

private:
  std::vector<std::string> m_reasons;
  std::vector<std::string> m_unreached;
  // Causes adb's lines leave to be read between them (which disk is full), each told once
  // below the list.
  std::vector<AdbCause> m_causes;
};

// The command aimed at one device: adb's commands get "-s SERIAL" when a device was chosen;
// other tools' commands, which never reach a device, are left as they are.
CommandLine ForDevice(CommandLine command, const std::string& serial);

class DeviceBridge {
public:
  explicit DeviceBridge(std::string appFolderName) : m_appFolderName(std::move(appFolderName)) {}

  // Runs an adb command (one of adb_commands) for the job; the job's cancel ends it, and adb
  // talks to the job's device. ffmpeg and blob2bmp are not run here but by LocalTools.
  Platform::ToolResult Run(const CommandLine& command, const JobControl& job,
                           Platform::RunOptions options = {}) const;
  // Runs an adb command and cuts its standard output into lines the way a text-mode line
  // reader does. An output that was truncated or cut ends at its last whole line.
  CapturedOutput Capture(const CommandLine& command, const JobControl& job,
                         Platform::ToolResult* result = nullptr) const;

  // The device's external storage + "/" + the app folder's name, asked anew every time; empty
  // with a failure outcome when the device does not answer with one plain line.
  std::string AppFolder(const JobControl& job, StepOutcome& outcome) const;

  // The file operations refuse, without running adb, a device path that does not start with
  // "/", a local path that starts with "-", and any path with a NUL or a line break; the
  // refusal names the path. Every other name is used as it is (quoted for the device's shell).
  StepOutcome Push(const std::string& localPath, const std::string& devicePath,
                   const JobControl& job) const;
  // Pulls one file. localPath may be a folder (the file keeps its name there). A file it
  // replaces stays as it was unless the pull completes; a failed or cancelled pull leaves no
  // half-written file. counter, when given, follows the local file's growth; `pulled`, when
  // given, gets the file once it has arrived.
  StepOutcome Pull(const std::string& devicePath, const std::string& localPath,
                   const JobControl& job, PullCounter* counter = nullptr,
                   std::vector<PulledFile>* pulled = nullptr) const;
  // Pulls every file, counting progress, with as few adb runs as the targets allow: files
  // that land in one folder under their own names come in one run (adb pull takes several
  // sources). A failure that concerns the device itself (none attached, not authorised...)
  // ends the series at once: every file that had not come by then is added to `missed`, and
  // the failure, counting them, is returned. A cancel ends it too and is returned. A file that
  // fails on its own is added to `missed` with its reason and the others still come. Each file that arrived whole is added to
  // `pulled`; each that did not leaves the earlier local copy as it was.
  StepOutcome PullAll(const std::vector<Transfer>& transfers, const JobControl& job,
                      MissedFiles& missed, std::vector<PulledFile>* pulled = nullptr) const;
  // Deletes every device file in turn, the same way; each one the device deleted is added to
  // `removed`.
  StepOutcome RemoveAll(const std::vector<std::string>& devicePaths, const JobControl& job,
                        MissedFiles& missed, std::vector<std::string>* removed = nullptr) const;

  // "rm" and "rm -r" through the device's shell, the path quoted. A device whose shell does
  // not pass on the command's status prints rm's complaint instead, so anything printed counts
  // as a failure.
  StepOutcome RemoveFile(const std::string& devicePath, const JobControl& job) const;
  StepOutcome RemoveFolder(const std::string& devicePath, const JobControl& job) const;

  // The names of the files in folder matching "*." + extension, as the device lists them.
  // No such file is no failure. A listing too long to be read whole, or whose output was cut
  // (Platform::ToolResult::outputCut), gives the names before the cut and a failure that says so.
  StepOutcome ListFiles(const std::string& folder, const std::string& extension,
                        const JobControl& job, std::vector<std::string>& names) const;

  // adb's uninstall waits for a device when none is ready, so it asks first.
  StepOutcome Install(const std::string& packageFile, const JobControl& job) const;
  StepOutcome Uninstall(const std::string& packageName, const JobControl& job) const;

  // The message shown when the device does not say where its storage is.
  static const char* const kStorageMessage;

private:
  struct StoppedRun;
  // `stopped` is set when a run found the device gone; the files that did not come are then
  // in `missed`.
  StepOutcome PullIntoFolder(const std::vector<std::string>& sources, const std::string& folder,
                             const JobControl& job, PullCounter& counter, MissedFiles& missed,
                             std::vector<PulledFile>* pulled,
                             std::optional<StoppedRun>& stopped) const;
  StepOutcome PullOne(const std::string& devicePath, const std::string& localPath,
                      const JobControl& job, PullCounter* counter,
                      std::vector<PulledFile>* pulled, std::optional<StoppedRun>* stopped) const;
  StepOutcome RunShellStep(const std::string& step, const std::string& shellCommand,
                           const JobControl& job) const;

  std::string m_appFolderName;
};

}  // namespace Vorda
