#pragma once

#include <string>
#include <vector>

#include "bridge/command_line.h"

// Every adb command line the program runs is built here, one argument each.

namespace Vorda::Adb {

CommandLine Shell(const std::string& shellCommand);
CommandLine Push(const std::string& localPath, const std::string& devicePath);
CommandLine Pull(const std::string& devicePath, const std::string& localPath);
// Several device files into one local folder, each under its own name.
CommandLine PullFiles(const std::vector<std::string>& devicePaths, const std::string& localFolder);
CommandLine Install(const std::string& packageFile);
CommandLine Uninstall(const std::string& packageName);
// Prints "device" when exactly one device is attached and ready.
CommandLine GetState();
inline constexpr const char* kReadyState = "device";

// Device shell commands.
inline constexpr const char* kEchoExternalStorage = "echo $EXTERNAL_STORAGE";
std::string RemoveFileCommand(const std::string& devicePath);
std::string RemoveFolderCommand(const std::string& devicePath);

}  // namespace Vorda::Adb
