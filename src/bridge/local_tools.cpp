/*
 * Starts tools under a job's cancel token and turns their results into captured lines or step
 * outcomes. Single runs get the token in Run; the piped pair sets it on both sides itself. Judge
 * picks the reading that fits the tool.
 */
#include "bridge/local_tools.h"

#include <utility>

#include "bridge/captured_output.h"

namespace Vorda::LocalTools {

Platform::ToolResult Run(const CommandLine& command, const JobControl& job,
                         Platform::RunOptions options) {
  // Replaces any token the caller put in the options.
  options.cancel = &job.Token();
  return Platform::RunTool(command.argv, options);
}

CapturedOutput Capture(const CommandLine& command, const JobControl& job,
                       Platform::ToolResult* result) {
  // CaptureLines makes the options; Run adds the token to its own copy.
  return CaptureLines(
      [&](const Platform::RunOptions& options) { return Run(command, job, options); }, result);
}

namespace {

StepOutcome Judge(const std::string& step, const CommandLine& command,
                  const Platform::ToolResult& result) {
  if (command.tool == Tool::Ffmpeg) return JudgeFfmpegRun(step, command, result);
  return JudgeToolRun(step, command, result);
}

}  // namespace

StepOutcome RunStep(const std::string& step, const CommandLine& command, const JobControl& job,
                    Platform::RunOptions options) {
  return Judge(step, command, Run(command, job, std::move(options)));
}

StepOutcome RunJoinedSteps(const std::string& firstStep, const CommandLine& first,
                           Platform::RunOptions firstOptions, const std::string& secondStep,
                           const CommandLine& second, Platform::RunOptions secondOptions,
                           const JobControl& job) {
  firstOptions.cancel = &job.Token();
  secondOptions.cancel = &job.Token();
  const Platform::PipelineResult result =
      Platform::RunPipeline(first.argv, firstOptions, second.argv, secondOptions);
  // Comes before judging, so a cancelled tool is not reported as failed.
  if (result.first.cancelled || result.second.cancelled) return StepOutcome::Cancel();
  // A first tool left unstarted without a startFailure of its own falls through, so the second is
  // judged first.
  if (!result.first.started && result.first.startFailure != Platform::StartFailure::None)
    return Judge(firstStep, first, result.first);
  if (StepOutcome outcome = Judge(secondStep, second, result.second); !outcome.Done())
    return outcome;
  // Reached once the second is done, so the first's outcome decides.
  return Judge(firstStep, first, result.first);
}

}  // namespace Vorda::LocalTools
