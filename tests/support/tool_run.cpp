/*
 * Runs a tool through the platform's process starter with output capture on, and reduces the
 * result to one status and two strings.
 */
#include "support/tool_run.h"

#include <utility>

namespace VordaTest {

ToolRun RunTool(const Vorda::Platform::ArgumentVector& argv) {
  Vorda::Platform::RunOptions options;
  options.captureOutput = true;
  Vorda::Platform::ToolResult result = Vorda::Platform::RunTool(argv, options);
  ToolRun run;
  if (result.exited) run.status = result.exitStatus;
  run.out = std::move(result.output);
  run.err = std::move(result.errorTail);
  return run;
}

}  // namespace VordaTest
