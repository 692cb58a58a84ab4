/*
 * Builds a tool's argument vector with its path in front, and gives the name shown for that tool
 * in messages.
 */
#include "bridge/command_line.h"

#include <utility>

#include "platform/tool_paths.h"

namespace Vorda {

namespace {

const char* ToolPath(Tool tool) {
  switch (tool) {
    case Tool::Adb:
      return Platform::kAdbPath;
    case Tool::Ffmpeg:
      return Platform::kFfmpegPath;
    case Tool::Blob2Bmp:
      return Platform::kBlob2BmpPath;
  }
  return "";
}

}  // namespace

CommandLine ToolCommand(Tool tool, std::vector<std::string> arguments) {
  CommandLine command{tool, {ToolPath(tool)}};
  // `arguments` is this function's own copy, so its strings can be moved in behind the path
  // instead of being copied again.
  command.argv.insert(command.argv.end(), std::make_move_iterator(arguments.begin()),
                      std::make_move_iterator(arguments.end()));
  return command;
}

const char* ToolName(Tool tool) {
  switch (tool) {
    case Tool::Adb:
      return "adb";
    case Tool::Ffmpeg:
      return "ffmpeg";
    case Tool::Blob2Bmp:
      return "blob2bmp";
  }
  return "the tool";
}

}  // namespace Vorda
