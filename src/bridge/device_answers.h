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

// The description files of an `ls 'F'/*.ext` listing: each line with its first (F.size() + 1)
// characters cut off; lines shorter than that name no file and are passed over; empty results
// dropped. The rest of the line is the name, whatever bytes it holds (blanks at either end
// included): the device's shell printed it as it is.
std::vector<std::string> ListedFileNames(const CapturedOutput& listing,
                                         const std::string& deviceFolder);

enum class DeviceState { Ready, Offline, Unauthorized, NoPermission, Other, None };

// `adb get-state` output ("device", "offline", "unauthorized", "recovery", ..., nothing) →
// state; "device" alone is Ready.
DeviceState ParseDeviceState(const CapturedOutput& output);

}  // namespace Vorda
