#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/command_line.h"

// What the device's answers to the program's questions mean. Everything the device says is
// taken as untrusted text.

namespace Vorda {

// The answer to "echo $EXTERNAL_STORAGE": exactly one line that starts with "/" and that
// IsSafeCommandValue accepts; nullopt otherwise. Every device path the program builds starts
// with it, and a device path has to be absolute.
std::optional<std::string> ParseStorageAnswer(const CapturedOutput& output);

// The files of an `ls 'F'/*.ext` listing (`extension` without its dot), each named by what
// follows "F/" on the line that starts it; an empty name is dropped. A name is taken as it is,
// whatever bytes it holds (blanks at either end included): the device's shell printed it as it
// is. A name that holds a line feed arrives over several lines, and every match ends in ".ext":
// so the lines that follow one starting with "F/", and that do not start with "F/" themselves,
// continue its name up to the last of them that ends in ".ext", and the name keeps its line
// feeds (it is then refused, and named, instead of being taken for the file its first line
// names). Other lines (a shell's complaint) name no file. A name that still does not end in
// ".ext" was not listed whole; it is passed on for the caller to refuse.
std::vector<std::string> ListedFileNames(const CapturedOutput& listing,
                                         const std::string& deviceFolder,
                                         const std::string& extension);

enum class DeviceState { Ready, Offline, Unauthorized, NoPermission, Other, None };

// `adb get-state` output ("device", "offline", "unauthorized", "recovery", ..., nothing) →
// state; "device" alone is Ready.
DeviceState ParseDeviceState(const CapturedOutput& output);

}  // namespace Vorda
