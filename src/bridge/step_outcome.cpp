/*
 * Turns the raw result of a tool run into a StepOutcome with text for the operator. JudgeToolRun
 * settles how the run ended and, for a failure, has FailureText join the step's name, the adb
 * cause or exit status, and the tool's own words. Those words come from the captured tails:
 * LastLines cuts a tail into whole lines, and FfmpegComplaint filters ffmpeg's chatter from them.
 * JudgeFfmpegRun goes over a successful run once more, looking for an unfinished output.
 */
#include "bridge/step_outcome.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/tool_paths.h"
#include "platform/path_text.h"

namespace Vorda {

namespace {

// FailureText compares this name with "ffmpeg" to choose the filter, so "../Tools/ffmpeg.exe" must
// come out as "ffmpeg" too.
std::string ToolName(const CommandLine& command) {
  if (command.empty()) return "the tool";
  // The name without ".exe": the operator reads "adb said", whatever the system.
  return Platform::Utf8FromPath(Platform::PathFromUtf8(command.front()).stem());
}

std::string JoinLines(const std::deque<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    // Callers pass no empty lines; an empty first line would leave no trace here, since the
    // separator depends on text already being there.
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

std::string EndingText(const Platform::ToolResult& result) {
  if (result.exited) return "exit status " + std::to_string(result.exitStatus);
  return "ended by signal " + std::to_string(result.signal);
}

}  // namespace

std::string CannotRunText(const CommandLine& command, const Platform::ToolResult& result) {
  const std::string path = command.empty() ? std::string() : command.front();
  std::string text = "Cannot run " + path + ": " + Platform::StartFailureText(result);
  if (result.startFailure == Platform::StartFailure::NotFound && !path.empty()) {
    std::error_code error;
    // The ".." parts are folded by text alone, which works although the file is missing:
    // "/home/op/bin/../Tools/ffmpeg" becomes "/home/op/Tools/ffmpeg". If the current folder cannot
    // be found, the hint is left out.
    const std::filesystem::path where =
        std::filesystem::absolute(Platform::PathFromUtf8(path), error).lexically_normal();
    if (!error) text += " (put it at " + Platform::Utf8FromPath(where) + ")";
  }
  return text;
}

std::string LastLines(const std::string& tail, std::size_t maxLines) {
  // A full tail most likely begins in the middle of a line.
  bool skipFirst = tail.size() >= std::min(Platform::kErrorTailBytes, Platform::kOutputTailBytes);
  std::deque<std::string> lines;
  std::string line;
  // ffmpeg and adb rewrite their progress line with a CR: each rewrite is a line of its own.
  std::string text = tail;
  // A CR LF pair becomes two line feeds; the empty line between them is dropped below.
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // The exchange clears the flag, so one line at most is skipped. A full tail without any line
    // break therefore gives an empty result.
    if (std::exchange(skipFirst, false)) continue;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.push_back(line);
    // The deque is a sliding window: with maxLines 2, the lines a, b, c leave b and c.
    // std::string::npos as maxLines keeps every line.
    if (lines.size() > maxLines) lines.pop_front();
  }
  return JoinLines(lines);
}

namespace {

// "[libx264 @ 0x55d0c8a3f2c0] profile High" → "profile High"; empty for a line without a tag.
std::string_view TaggedMessage(std::string_view line) {
  if (!line.starts_with('[')) return {};
  const std::size_t end = line.find("] ");
  // The " @ " must stand inside the brackets. When it is missing, find gives npos, which is also
  // greater than end, so "[ 42%] file" counts as untagged.
  if (end == std::string_view::npos || line.find(" @ ") > end) return {};
  return line.substr(end + 2);
}

// Notes ffmpeg and its libraries print on every run, whether it goes well or not.
bool IsRoutineFfmpegLine(std::string_view line) {
  static constexpr std::string_view kUntagged[] = {
      "ffmpeg version ",
      "  built with ",
      "  configuration:",
      "Press [q] to stop",
      "video:",
      "If you want the mpeg file to be compliant",
      "Like DVD, VCD or others, make sure",
  };
  for (std::string_view prefix : kUntagged)
    if (line.starts_with(prefix)) return true;
  // "  libavutil      57. 28.100 / 57. 28.100"
  if (line.starts_with("  lib") && line.find(" / ") != std::string_view::npos) return true;
  // These are compared with the text after the tag, because the address in the tag differs from
  // run to run.
  static constexpr std::string_view kTagged[] = {
      "using cpu capabilities", "profile ", "264 - core", "frame I:", "frame P:", "frame B:",
      "consecutive B-frames", "mb I ", "mb P ", "mb B ", "8x8 transform", "coded y,",
      "i16 v,h", "i8 v,h", "i4 v,h", "i8c dc", "Weighted P-Frames", "ref P L0", "ref B L0",
      "kb/s:", "direct mvs", "final ratefactor", "VBV buffer size not set",
  };
  const std::string_view message = TaggedMessage(line);
  // An untagged line has an empty message here, which starts with none of these prefixes, so it is
  // kept.
  for (std::string_view prefix : kTagged)
    if (message.starts_with(prefix)) return true;
  return false;
}

bool IsDescriptionHeading(std::string_view line) {
  return line.starts_with("Input #") || line.starts_with("Output #") ||
         line.starts_with("Stream mapping:");
}

}  // namespace

std::string FfmpegComplaint(const std::string& errorTail, std::size_t maxLines) {
  std::deque<std::string> kept;
  bool inDescription = false;
  std::string lastStatistics;
  // No limit is set at this point: the count must apply to the lines left after filtering, or
  // routine notes at the end could push the real error out.
  std::istringstream in(LastLines(errorTail, std::string::npos));
  for (std::string line; std::getline(in, line);) {
    // The descriptions' lines are indented under their heading.
    if (inDescription && line.starts_with(" ")) continue;
    // The first line without indentation ends a description, unless it is a heading that opens the
    // next one.
    inDescription = IsDescriptionHeading(line);
    if (inDescription || IsRoutineFfmpegLine(line)) continue;
    if (line.starts_with("frame=")) {
      // Only the last statistics line says how far the encode came.
      std::erase(kept, lastStatistics);
      // Remembered by its text so that the next statistics line can remove it: "frame= 100", an
      // error, "frame= 200" leaves the error and "frame= 200". At the first one lastStatistics is
      // still empty and matches nothing, since kept holds no empty lines.
      lastStatistics = line;
    }
    kept.push_back(line);
  }
  while (kept.size() > maxLines) kept.pop_front();
  return JoinLines(kept);
}

std::string ToolComplaint(const Platform::ToolResult& result) {
  // The two tails are not mixed: one line of error text is enough for the output tail to be
  // ignored.
  std::string complaint = LastLines(result.errorTail);
  if (complaint.empty()) complaint = LastLines(result.outputTail);
  return complaint;
}

std::string OutputCutText(const CommandLine& command) {
  const std::string tool = ToolName(command);
  return tool + "'s output was cut while something " + tool +
         " left running was still writing to it";
}

std::string FailureText(const std::string& step, const CommandLine& command,
                        const Platform::ToolResult& result, AdbCause cause) {
  // A known adb cause takes the place of the exit status, which would tell the operator less.
  std::string text = step + " failed";
  if (cause != AdbCause::None)
    text += ".\n\n" + DescribeAdbCause(cause);
  else
    text += " (" + EndingText(result) + ").";
  std::string complaint;
  if (ToolName(command) == "ffmpeg") complaint = FfmpegComplaint(result.errorTail);
  // When the filter leaves nothing of ffmpeg's text, the unfiltered last lines are shown rather
  // than none.
  if (complaint.empty()) complaint = ToolComplaint(result);
  if (!complaint.empty()) text += "\n\n" + ToolName(command) + " said:\n" + complaint;
  if (result.outputCut) text += "\n\n" + OutputCutText(command) + ".";
  return text;
}

StepOutcome JudgeToolRun(const std::string& step, const CommandLine& command,
                         const Platform::ToolResult& result) {
  // The order matters: a run the operator stopped must not be told as a failure, and a tool that
  // never started has no exit status or output to describe.
  if (result.cancelled) return StepOutcome::Cancel();
  if (!result.started) return StepOutcome::Failure(CannotRunText(command, result));
  if (result.Succeeded()) return StepOutcome::Success();
  // Only adb's words are read for a device cause: ffmpeg's "No space left" is about this disk.
  const bool isAdb = !command.empty() && command.front() == Platform::kAdbPath;
  // The line feed keeps the last error line and the first output line from running together into
  // one.
  const AdbCause cause =
      isAdb ? FindAdbCause(result.errorTail + "\n" + result.outputTail) : AdbCause::None;
  return StepOutcome::Failure(FailureText(step, command, result, cause), cause);
}

StepOutcome JudgeFfmpegRun(const std::string& step, const CommandLine& command,
                           const Platform::ToolResult& result) {
  StepOutcome outcome = JudgeToolRun(step, command, result);
  if (!outcome.Done()) return outcome;
  // The search covers the last eight lines that survive the filter, so routine encoder statistics
  // printed after the message do not hide it.
  const std::string complaint = FfmpegComplaint(result.errorTail);
  std::istringstream lines(complaint);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Error writing trailer") || line.starts_with("Error closing file"))
      return StepOutcome::Failure(step + " failed: ffmpeg could not finish the film.\n\n" +
                                  ToolName(command) + " said:\n" + complaint);
  return outcome;
}

}  // namespace Vorda
