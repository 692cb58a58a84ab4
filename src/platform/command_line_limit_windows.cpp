#include "platform/command_line_limit.h"

#include "platform/windows_command_line.h"

namespace Vorda::Platform {

// CreateProcessW refuses a longer line (UTF-16 code units, its terminating NUL included).
std::size_t MaxCommandLineLength() { return kMaxWindowsCommandLine; }

std::size_t CommandLineLength(const ArgumentVector& argv) {
  return WindowsCommandLineLength(argv);
}

std::size_t ArgumentLength(std::string_view argument) {
  return WindowsArgumentLength(argument);
}

}  // namespace Vorda::Platform
