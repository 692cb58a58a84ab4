#pragma once

#include <string>
#include <vector>

namespace Vorda {

// The tools the program runs. adb works on the device and is run through the device bridge,
// which names the job's device in its commands; ffmpeg and blob2bmp work on this computer's
// files and are run by the local tools' runner.
enum class Tool { Adb, Ffmpeg, Blob2Bmp };

// A tool's command line: which tool it runs, and the argument vector that runs it, the tool's
// path first, then its arguments, one element each. Which tool a command runs is told by
// `tool`, never by its path: a path may be spelled in many ways.
struct CommandLine {
  Tool tool;
  std::vector<std::string> argv;

  bool operator==(const CommandLine&) const = default;
};

// The tool at its place in the Tools folder, given these arguments.
CommandLine ToolCommand(Tool tool, std::vector<std::string> arguments);

// How the operator reads the tool's name in a message ("adb said"), whatever the system.
const char* ToolName(Tool tool);

// What a tool wrote to its standard output, one entry a line, without the line ends.
using CapturedOutput = std::vector<std::string>;

}  // namespace Vorda
