#include "support/tool_run.h"

#include <sstream>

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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> MessagesOf(const std::string& tool, const std::string& text) {
  std::vector<std::string> messages;
  for (const std::string& line : Lines(text))
    if (line.rfind(tool + ": ", 0) == 0) messages.push_back(line);
  return messages;
}

std::string DescribeExit(const ToolRun& run) {
  return "exit " + std::to_string(run.status) + "\nstderr:\n" + run.err;
}

}  // namespace VordaTest
