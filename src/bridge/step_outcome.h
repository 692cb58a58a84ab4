#pragma once

#include <string>

#include "bridge/adb_failure.h"
#include "bridge/command_line.h"
#include "platform/process.h"

// How one step of device or tool work ended, in the words the operator is told.

namespace Vorda {

class StepOutcome {
public:
  enum class Status { Done, Failed, Cancelled };

  static StepOutcome Success() { return StepOutcome(Status::Done, {}, AdbCause::None); }
  static StepOutcome Failure(std::string message, AdbCause cause = AdbCause::None) {
    return StepOutcome(Status::Failed, std::move(message), cause);
  }
  static StepOutcome Cancel() { return StepOutcome(Status::Cancelled, {}, AdbCause::None); }

  bool Done() const { return m_status == Status::Done; }
  bool Failed() const { return m_status == Status::Failed; }
  bool Cancelled() const { return m_status == Status::Cancelled; }
  Status GetStatus() const { return m_status; }
  // A failure's whole text, as the error box shows it.
  const std::string& Message() const { return m_message; }
  AdbCause Cause() const { return m_cause; }
  // Every further adb call would fail the same way (no device, several, not authorised...).
  bool StopsDeviceWork() const { return Failed() && IsDeviceCause(m_cause); }

private:
  StepOutcome(Status status, std::string message, AdbCause cause)
      : m_status(status), m_message(std::move(message)), m_cause(cause) {}

  Status m_status;
  std::string m_message;
  AdbCause m_cause;
};

// "Cannot run ../Tools/ffmpeg: not executable". A missing tool is also told where it belongs,
// as a full path, since the operator puts it there: "Cannot run ../Tools/ffmpeg: no such file
// (put it at /home/op/workspace/Tools/ffmpeg)".
std::string CannotRunText(const CommandLine& command, const Platform::ToolResult& result);

// The last `maxLines` non-empty lines of a tool's output tail, CRs dropped; a first line that
// the tail cut in the middle is left out.
std::string LastLines(const std::string& tail, std::size_t maxLines = 8);

// What the tool said about a failure: its error tail, or, when that is empty, its output tail
// (adb's shell on older devices and ffmpeg's statistics mix both).
std::string ToolComplaint(const Platform::ToolResult& result);

// What ffmpeg said about a failure: the last `maxLines` lines of its error tail that are not
// its banner (version, build, configuration, library versions), not its descriptions of the
// input, the output and the stream mapping, not the encoder's and muxer's routine notes and
// statistics, and of its progress lines only the last.
std::string FfmpegComplaint(const std::string& errorTail, std::size_t maxLines = 8);

// Judges a tool run that is one step of a job, named by `step` ("Installing VordaARApp.apk"):
// done when it exited with status 0, cancelled when the operator stopped it, otherwise a
// failure whose text names the step, adb's cause in plain words when adb gave one, and the
// tool's own last lines.
StepOutcome JudgeToolRun(const std::string& step, const CommandLine& command,
                         const Platform::ToolResult& result);

// Judges an ffmpeg run as JudgeToolRun does; in addition, ffmpeg 5 ends with status 0 when it
// could not write the end of its output (a full disk: "Error writing trailer of ...",
// "Error closing file ..."), which leaves a broken film: that is a failure too.
StepOutcome JudgeFfmpegRun(const std::string& step, const CommandLine& command,
                           const Platform::ToolResult& result);

// "adb's output was cut while something adb left running was still writing to it": told
// whenever what a tool printed matters and its output was cut (Platform::ToolResult::outputCut).
std::string OutputCutText(const CommandLine& command);

// The failure text for a step whose tool ran but whose result says it failed; a cut output is
// told after the tool's words, which may then be another program's.
std::string FailureText(const std::string& step, const CommandLine& command,
                        const Platform::ToolResult& result, AdbCause cause);

}  // namespace Vorda
