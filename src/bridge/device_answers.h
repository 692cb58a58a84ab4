#pragma once

#include <cstddef>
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

// The longest serial number taken from a device: Android's serials are a few dozen characters
// at most, and the number is written into the origin book and compared there.
inline constexpr std::size_t kMaxSerialNumberLength = 128;

// The answer to "getprop ro.serialno": its one line, without its line end. Empty (the device
// did not tell) when it printed no line, several, an empty one, one longer than
// kMaxSerialNumberLength, one with a blank or one that IsSafeCommandValue refuses: a value that
// is not one plain word would be no name the operator or the book can carry, and a cut one
// could be another device's.
std::string ParseSerialNumberAnswer(const CapturedOutput& output);

// Authorizing: the device is showing its prompt to accept this computer's key and has not been
// answered yet; Connecting: adb has found it and not yet finished its handshake. Newer adb
// names both states; older adb says offline meanwhile.
enum class DeviceState {
  Ready,
  Offline,
  Unauthorized,
  Authorizing,
  Connecting,
  NoPermission,
  Other,
  None,
};

// `adb get-state` output ("device", "offline", "unauthorized", "authorizing", "recovery", ...,
// nothing) → state; "device" alone is Ready.
DeviceState ParseDeviceState(const CapturedOutput& output);

}  // namespace Vorda
