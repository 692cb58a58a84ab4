// How a tool run is judged and told: the step's name, adb's cause in plain words, the tool's
// own last lines, and nothing at all for a cancel.

#include "bridge/step_outcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tool_paths.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

// A run that started and ended by itself. Other results are made from it by changing single
// fields. Standard error comes before standard output, so Exited(2, "", "weird\n") is a tool that
// spoke on standard output only.
Platform::ToolResult Exited(int status, std::string errorTail = {}, std::string outputTail = {}) {
  Platform::ToolResult result;
  result.started = true;
  result.exited = true;
  result.exitStatus = status;
  result.errorTail = std::move(errorTail);
  result.outputTail = std::move(outputTail);
  return result;
}

const CommandLine kAdbPull{Tool::Adb, {Platform::kAdbPath, "pull", "/sdcard/a", "./a"}};
const CommandLine kFfmpeg{Tool::Ffmpeg,
                         {Platform::kFfmpegPath, "-i", "x_%05d.bmp", "out.mpeg"}};

TEST(StepOutcomeTest, JudgesEveryWayARunCanEnd) {
  Platform::ToolResult notFound;
  notFound.startFailure = Platform::StartFailure::NotFound;
  notFound.startError = ENOENT;
  Platform::ToolResult tooLong;
  tooLong.startFailure = Platform::StartFailure::CommandTooLong;
  tooLong.startError = 7;
  Platform::ToolResult killed = Exited(0);
  killed.exited = false;
  killed.signal = 9;
  Platform::ToolResult failedAndCut = Exited(2, "", "weird\n");
  failedAndCut.outputCut = true;
  Platform::ToolResult doneAndCut = Exited(0, "", "more\n");
  doneAndCut.outputCut = true;
  Platform::ToolResult cancelled = Exited(0);
  cancelled.exited = false;
  cancelled.signal = 15;
  cancelled.cancelled = true;

  struct Case {
    const char* name;
    CommandLine command;
    Platform::ToolResult result;
    StepOutcome::Status status;
    std::string message;
  };
  const Case cases[] = {
      {"done", kAdbPull, Exited(0, "some warning\n"), StepOutcome::Status::Done, ""},
      {"cancelled", kAdbPull, cancelled, StepOutcome::Status::Cancelled, ""},
      {"not started: where the tool belongs", kFfmpeg, notFound, StepOutcome::Status::Failed,
       std::string("Cannot run ") + Platform::kFfmpegPath + ": no such file (put it at " +
           (fs::current_path().parent_path() / "Tools" / fs::path(Platform::kFfmpegPath).filename())
               .string() +
           ")"},
      // The tool is there: nothing sends the operator to put it in place.
      {"not started: a command line too long", kAdbPull, tooLong, StepOutcome::Status::Failed,
       std::string("Cannot run ") + Platform::kAdbPath +
           ": its command line is longer than this computer lets a program have"},
      {"adb names the cause", kAdbPull, Exited(1, "adb: error: failed to get feature set: no devices/emulators found\n"),
       StepOutcome::Status::Failed,
       "Pulling a failed.\n\n" + DescribeAdbCause(AdbCause::NoDevice) +
           "\n\nadb said:\nadb: error: failed to get feature set: no devices/emulators found"},
      {"no cause: the exit status", kAdbPull, Exited(2, "", "weird\n"), StepOutcome::Status::Failed,
       "Pulling a failed (exit status 2).\n\nadb said:\nweird"},
      {"another tool's words are not adb's", kFfmpeg,
       Exited(1, "out.mpeg: No space left on device\n"), StepOutcome::Status::Failed,
       "Encoding failed (exit status 1).\n\nffmpeg said:\nout.mpeg: No space left on device"},
      {"killed", kFfmpeg, killed, StepOutcome::Status::Failed, "Encoding failed (ended by signal 9)."},
      // The words may be another program's, one the tool left running.
      {"failed, its output cut", kAdbPull, failedAndCut, StepOutcome::Status::Failed,
       "Pulling a failed (exit status 2).\n\nadb said:\nweird\n\nadb's output was cut while "
       "something adb left running was still writing to it."},
      // What a program the tool left running says does not undo what the tool did.
      {"done, its output cut", kAdbPull, doneAndCut, StepOutcome::Status::Done, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string step = c.command == kAdbPull ? "Pulling a" : "Encoding";
    const StepOutcome outcome = JudgeToolRun(step, c.command, c.result);
    EXPECT_EQ(outcome.GetStatus(), c.status);
    EXPECT_EQ(outcome.Message(), c.message);
  }
}

TEST(StepOutcomeTest, StopsDeviceWorkOnlyForCausesOfTheDevice) {
  // The complaint lacks the "adb: " prefix that the table's row has, and the cause must be
  // recognised all the same.
  const StepOutcome noDevice =
      JudgeToolRun("Pulling a", kAdbPull, Exited(1, "error: no devices/emulators found\n"));
  EXPECT_TRUE(noDevice.StopsDeviceWork());
  // Still a failure, but one that concerns a single file, so Failed and StopsDeviceWork must give
  // different answers.
  const StepOutcome missingFile = JudgeToolRun(
      "Pulling a", kAdbPull, Exited(1, "adb: error: remote object '/sdcard/a' does not exist\n"));
  EXPECT_FALSE(missingFile.StopsDeviceWork());
  EXPECT_TRUE(missingFile.Failed());
}

// A missing file whose name reads like a device cause stops nothing: the record's other files
// are still fetched, and the operator does not read that the device is offline.
TEST(StepOutcomeTest, AFileNamedLikeACauseIsOnlyAMissingFile) {
  const StepOutcome outcome = JudgeToolRun(
      "Pulling a", kAdbPull,
      Exited(1, "", "adb: error: remote object '/sdcard/x/Device Offline.csv' does not exist\n"));
  EXPECT_TRUE(outcome.Failed());
  EXPECT_FALSE(outcome.StopsDeviceWork());
  EXPECT_EQ(outcome.Message().find(DescribeAdbCause(AdbCause::Offline)), std::string::npos)
      << outcome.Message();
  EXPECT_NE(outcome.Message().find(DescribeAdbCause(AdbCause::RemoteNotFound)), std::string::npos)
      << outcome.Message();

  const CommandLine remove{Tool::Adb,
                           {Platform::kAdbPath, "shell", "rm \"/sdcard/x/no permissions\""}};
  const StepOutcome removal = JudgeToolRun(
      "Deleting /sdcard/x/no permissions", remove,
      Exited(1, "rm: /sdcard/x/no permissions: Permission denied\n"));
  EXPECT_FALSE(removal.StopsDeviceWork());
  EXPECT_EQ(removal.Message().find(DescribeAdbCause(AdbCause::NoPermission)), std::string::npos)
      << removal.Message();
}

TEST(StepOutcomeTest, LastLinesKeepsTheEndOfWhatTheToolSaid) {
  struct Case {
    const char* name;
    std::string tail;
    std::size_t maxLines;
    std::string lines;
  };
  // CR, LF and CR LF all end a line, and lines of mere blanks are dropped before the last maxLines
  // are kept; a leading tab survives. In the final row the filler and the four bytes of "\nend"
  // add up to exactly kErrorTailBytes. A tail that full may have lost its beginning, so its first
  // line is dropped as a fragment.
  const Case cases[] = {
      {"plain", "one\ntwo\n", 8, "one\ntwo"},
      {"no line end", "one\ntwo", 8, "one\ntwo"},
      {"CR LF", "one\r\ntwo\r\n", 8, "one\ntwo"},
      {"progress rewritten with CR", "frame= 1\rframe= 2\rdone\n", 8, "frame= 1\nframe= 2\ndone"},
      {"blank lines dropped", "\n  \none\n\n\ttwo\n", 8, "one\n\ttwo"},
      {"only the last ones", "1\n2\n3\n4\n", 2, "3\n4"},
      {"nothing", "", 8, ""},
      {"a full tail starts mid-line",
       std::string(Platform::kErrorTailBytes - 4, 'x') + "\nend", 8, "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LastLines(c.tail, c.maxLines), c.lines);
  }
}

TEST(StepOutcomeTest, TheComplaintFallsBackToStandardOutput) {
  // With text on both streams, only standard error's is returned, without its line end.
  EXPECT_EQ(ToolComplaint(Exited(1, "on error\n", "on output\n")), "on error");
  EXPECT_EQ(ToolComplaint(Exited(1, "", "rm: x: No such file or directory\n")),
            "rm: x: No such file or directory");
}

}  // namespace
}  // namespace Vorda
