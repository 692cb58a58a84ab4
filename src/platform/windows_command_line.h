#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

// Windows hands a program one command line, not an argument vector; the program's C runtime
// (or CommandLineToArgvW) cuts it into arguments again. This builds the line that is cut back
// into exactly our arguments. Plain string work, so it is tested on every system.

namespace Vorda::Platform {

// The arguments (UTF-8) joined into one command line (UTF-8). An argument that is empty or
// holds a space, tab, line feed, vertical tab or double quote is put in double quotes, with
// each quote written as \" and the backslashes before a quote or before the closing quote
// doubled; every other byte goes as it is.
// argv[0] follows rules of its own: it ends at the next quote, whatever comes before, so it
// is quoted without escapes and cannot hold a quote. Nothing is returned for such an argv[0],
// for an empty vector, or for an argument holding a NUL byte (the line ends there): the tool
// would see other arguments than the ones we meant, so it must not be started.
std::optional<std::string> WindowsCommandLine(const ArgumentVector& argv);

// How many UTF-16 code units the line of WindowsCommandLine(argv) holds with its terminating
// NUL: what CreateProcessW counts against its limit of kMaxWindowsCommandLine.
std::size_t WindowsCommandLineLength(const ArgumentVector& argv);
// How many more one further argument after the program adds, its separating blank included.
// Lengths add up: a line's is its program's plus each argument's.
std::size_t WindowsArgumentLength(std::string_view argument);
inline constexpr std::size_t kMaxWindowsCommandLine = 32767;

}  // namespace Vorda::Platform
