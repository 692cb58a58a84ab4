#include "bridge/step_outcome.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/tool_paths.h"

namespace Vorda {

namespace {

std::string ToolName(const CommandLine& command) {
  if (command.empty()) return "the tool";
  // The name without ".exe": the operator reads "adb said", whatever the system.
  return std::filesystem::path(command.front()).stem().string();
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
    const std::filesystem::path where = std::filesystem::absolute(path, error).lexically_normal();
    if (!error) {
      const std::u8string utf8 = where.u8string();
      text += " (put it at " + std::string(utf8.begin(), utf8.end()) + ")";
    }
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
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (std::exchange(skipFirst, false)) continue;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.push_back(line);
    if (lines.size() > maxLines) lines.pop_front();
  }
  std::string joined;
  for (const std::string& kept : lines) {
    if (!joined.empty()) joined += '\n';
    joined += kept;
  }
  return joined;
}

std::string ToolComplaint(const Platform::ToolResult& result) {
  std::string complaint = LastLines(result.errorTail);
  if (complaint.empty()) complaint = LastLines(result.outputTail);
  return complaint;
}

std::string FailureText(const std::string& step, const CommandLine& command,
                        const Platform::ToolResult& result, AdbCause cause) {
  std::string text = step + " failed";
  if (cause != AdbCause::None)
    text += ".\n\n" + DescribeAdbCause(cause);
  else
    text += " (" + EndingText(result) + ").";
  const std::string complaint = ToolComplaint(result);
  if (!complaint.empty()) text += "\n\n" + ToolName(command) + " said:\n" + complaint;
  return text;
}

StepOutcome JudgeToolRun(const std::string& step, const CommandLine& command,
                         const Platform::ToolResult& result) {
  if (result.cancelled) return StepOutcome::Cancel();
  if (!result.started) return StepOutcome::Failure(CannotRunText(command, result));
  if (result.Succeeded()) return StepOutcome::Success();
  // Only adb's words are read for a device cause: ffmpeg's "No space left" is about this disk.
  const bool isAdb = !command.empty() && command.front() == Platform::kAdbPath;
  const AdbCause cause =
      isAdb ? FindAdbCause(result.errorTail + "\n" + result.outputTail) : AdbCause::None;
  return StepOutcome::Failure(FailureText(step, command, result, cause), cause);
}

}  // namespace Vorda
