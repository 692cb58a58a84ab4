#pragma once

#include <string>

#include "bridge/command_line.h"
#include "bridge/job_control.h"
#include "bridge/step_outcome.h"
#include "platform/process.h"

// ffmpeg and blob2bmp, which work on this computer's files for a job: no device is named in
// their commands, and what they say is their own, never read for adb's causes. adb's commands
// go through the DeviceBridge instead.

namespace Vorda::LocalTools {

// Runs the tool for the job; the job's cancel ends it.
Platform::ToolResult Run(const CommandLine& command, const JobControl& job,
                         Platform::RunOptions options = {});
// Runs the tool and cuts its standard output into lines (CaptureLines).
CapturedOutput Capture(const CommandLine& command, const JobControl& job,
                       Platform::ToolResult* result = nullptr);
// Runs the tool as one step of the job, named by `step` ("Encoding ./data/mpeg17.mpeg"), and
// judges the run in the tool's words: JudgeFfmpegRun for ffmpeg (a film it could not finish
// is a failure too), JudgeToolRun for the others.
StepOutcome RunStep(const std::string& step, const CommandLine& command, const JobControl& job,
                    Platform::RunOptions options = {});

// Runs two tools joined by a pipe, the first's standard output into the second's standard
// input, as one step of the job: the job's cancel ends both. Each run is judged as RunStep
// judges it, under its own step's name; a tool that could not be started is told first, then
// the second's failure (which ends the first by the broken pipe), then the first's (after
// which the second saw its input end early).
StepOutcome RunJoinedSteps(const std::string& firstStep, const CommandLine& first,
                           Platform::RunOptions firstOptions, const std::string& secondStep,
                           const CommandLine& second, Platform::RunOptions secondOptions,
                           const JobControl& job);

}  // namespace Vorda::LocalTools
