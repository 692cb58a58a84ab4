#include "bridge/adb_commands.h"

#include "platform/tool_paths.h"

namespace Vorda::Adb {

CommandLine Shell(const std::string& shellCommand) {
  return {Platform::kAdbPath, "shell", shellCommand};
}

CommandLine Push(const std::string& localPath, const std::string& devicePath) {
  return {Platform::kAdbPath, "push", localPath, devicePath};
}

CommandLine Pull(const std::string& devicePath, const std::string& localPath) {
  return {Platform::kAdbPath, "pull", devicePath, localPath};
}

CommandLine PullFiles(const std::vector<std::string>& devicePaths, const std::string& localFolder) {
  CommandLine command{Platform::kAdbPath, "pull"};
  command.insert(command.end(), devicePaths.begin(), devicePaths.end());
  command.push_back(localFolder);
  return command;
}

CommandLine Install(const std::string& packageFile) {
  // -r replaces an installed app and keeps its data; -g grants every runtime permission.
  return {Platform::kAdbPath, "install", "-r", "-g", packageFile};
}

CommandLine Uninstall(const std::string& packageName) {
  return {Platform::kAdbPath, "uninstall", packageName};
}

CommandLine GetState() { return {Platform::kAdbPath, "get-state"}; }

std::string RemoveFileCommand(const std::string& devicePath) {
  return "rm " + ShellQuoted(devicePath);
}

std::string RemoveFolderCommand(const std::string& devicePath) {
  return "rm -r " + ShellQuoted(devicePath);
}

std::string ListFilesCommand(const std::string& folder, const std::string& extension) {
  return "ls " + ShellQuoted(folder) + "/*." + extension;
}

// Double quotes would leave $, backquote and backslash live; single quotes leave nothing.
std::string ShellQuoted(const std::string& value) {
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
