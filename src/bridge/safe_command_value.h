#pragma once

#include <string>
#include <string_view>

// How values that came from the device are judged before adb gets them.

namespace Vorda {

// True when a value is plain path text that needs no quoting anywhere: ASCII letters and
// digits, the blank and / . _ - + , = @ :  Anything else (quotes, $, backquote, wildcards,
// control characters, non-ASCII bytes...) is refused. The device's serial and its storage root
// are held to it: both are used and shown as they are, and a real device has no reason to give
// anything else. File names are not: a recording may name its files freely (see IsDevicePath).
bool IsSafeCommandValue(std::string_view value);

// True when value holds a NUL byte, a line feed or a carriage return. A NUL would silently cut
// an argument short on its way into a tool's argument vector; a line break splits every
// line-based text that carries the name (the device's listing, adb's complaints, the message
// that names the file), so such a name cannot be followed reliably from one end to the other.
bool HoldsNulOrLineBreak(std::string_view value);

// True when a device path that came from the device may be handed to adb: it starts with "/"
// (so adb can never read it as one of its options, and it never depends on the folder the
// device's shell starts in) and holds no NUL or line break. Anything else is fine: adb's file
// service takes the path as it is, and the device's shell gets it quoted (Adb::ShellQuoted).
bool IsDevicePath(std::string_view path);

// value as a message shows it: NUL, LF and CR written \0, \n and \r, so that a refused name
// stays on its own line and can be told apart from its neighbours.
std::string ShownValue(std::string_view value);

}  // namespace Vorda
