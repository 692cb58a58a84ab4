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
// The adb server's devices with their states and models, one a line.
CommandLine ListDevices();
// The server's list of serials and states, framed by its length, printed again at each change
// until the run ends.
CommandLine TrackDevices();
// Asks the device adb reaches by `serial` (an adb serial IsUsableSerial accepts) for its own
// serial number, which stays when adb names it anew (a phone on Wi-Fi, at every connection).
CommandLine SerialNumberOf(const std::string& serial);
inline constexpr const char* kGetSerialNumber = "getprop ro.serialno";

// Device shell commands. Every path in them goes through ShellQuoted.
inline constexpr const char* kEchoExternalStorage = "echo $EXTERNAL_STORAGE";
std::string RemoveFileCommand(const std::string& devicePath);
std::string RemoveFolderCommand(const std::string& devicePath);
// Lists the files of folder whose names end in "." + extension, each by its full path. The
// folder is quoted, the pattern after it is not: the device's shell has to expand that part.
std::string ListFilesCommand(const std::string& folder, const std::string& extension);

// value as one word of the device's shell (a POSIX sh): between single quotes, where nothing
// is special, with each ' written '\'' (close, an escaped quote, open again). Blanks, $,
// backquotes, wildcards, a leading "-" and any byte but NUL stay plain text of that one word.
// Paths with a NUL or a line break are refused before they get here (HoldsNulOrLineBreak).
std::string ShellQuoted(const std::string& value);

}  // namespace Vorda::Adb
