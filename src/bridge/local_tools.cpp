#include "bridge/local_tools.h"

#include <utility>

#include "bridge/captured_output.h"

namespace Vorda::LocalTools {

Platform::ToolResult Run(const CommandLine& command, const JobControl& job,
                         Platform::RunOptions options) {
  options.cancel = &job.Token();
  return Platform::RunTool(command.argv, options);
}

CapturedOutput Capture(const CommandLine& command, const JobControl& job,
                       Platform::ToolResult* result) {
  return CaptureLines(
      [&](const Platform::RunOptions& options) { return Run(command, job, options); }, result);
}

StepOutcome RunStep(const std::string& step, const CommandLine& command, const JobControl& job,
                    Platform::RunOptions options) {
  const Platform::ToolResult result = Run(command, job, std::move(options));
  if (command.tool == Tool::Ffmpeg) return JudgeFfmpegRun(step, command, result);
  return JudgeToolRun(step, command, result);
}

}  // namespace Vorda::LocalTools
