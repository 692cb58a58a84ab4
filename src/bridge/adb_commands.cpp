#include "bridge/adb_commands.h"

#include <utility>


namespace Vorda::Adb {

CommandLine Shell(const std::string& shellCommand) {
  return ToolCommand(Tool::Adb, {"shell", shellCommand});
}

CommandLine Push(const std::string& localPath, const std::string& devicePath) {
  return ToolCommand(Tool::Adb, {"push", localPath, devicePath});
}

CommandLine Pull(const std::string& devicePath, const std::string& localPath) {
  return ToolCommand(Tool::Adb, {"pull", devicePath, localPath});
}

// adb takes the last argument as the destination, so localFolder is added last. devicePaths must
// not be empty, or adb would read localFolder as the device path.
CommandLine PullFiles(const std::vector<std::string>& devicePaths, const std::string& localFolder) {
  std::vector<std::string> arguments{"pull"};
  arguments.insert(arguments.end(), devicePaths.begin(), devicePaths.end());
  arguments.push_back(localFolder);
  return ToolCommand(Tool::Adb, std::move(arguments));
}

CommandLine Install(const std::string& packageFile) {
  // -r replaces an installed app and keeps its data; -g grants every runtime permission.
  return ToolCommand(Tool::Adb, {"install", "-r", "-g", packageFile});
}

CommandLine Uninstall(const std::string& packageName) {
  return ToolCommand(Tool::Adb, {"uninstall", packageName});
}

CommandLine GetState() { return ToolCommand(Tool::Adb, {"get-state"}); }

CommandLine ListDevices() { return ToolCommand(Tool::Adb, {"devices", "-l"}); }

CommandLine TrackDevices() { return ToolCommand(Tool::Adb, {"track-devices"}); }

CommandLine SerialNumberOf(const std::string& serial) {
  return ToolCommand(Tool::Adb, {"-s", serial, "shell", kGetSerialNumber});
}

std::string RemoveFileCommand(const std::string& devicePath) {
  return "rm " + ShellQuoted(devicePath);
}

// Without -f, rm reports a missing folder as an error.
std::string RemoveFolderCommand(const std::string& devicePath) {
  return "rm -r " + ShellQuoted(devicePath);
}

std::string ListFilesCommand(const std::string& folder, const std::string& extension) {
  return "ls " + ShellQuoted(folder) + "/*." + extension;
}

// Double quotes would leave $, backquote and backslash live; single quotes leave nothing.
std::string ShellQuoted(const std::string& value) {
  // For example, it's becomes 'it'\''s', and an empty value becomes '', which the shell still
  // counts as one word.
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace Vorda::Adb
