#include "platform/command_line_limit.h"

namespace Vorda::Platform {

// The system takes far more (each argument up to 128 KiB, all of them with the environment up
// to a quarter of the stack limit); the program's own bound keeps a run that fails part-way
// from having to be repeated for too many files.
std::size_t MaxCommandLineLength() { return 64 * 1024; }

// Each argument is handed over as its bytes and a NUL.
std::size_t CommandLineLength(const ArgumentVector& argv) {
  std::size_t length = 0;
  for (const std::string& argument : argv) length += ArgumentLength(argument);
  return length;
}

std::size_t ArgumentLength(std::string_view argument) { return argument.size() + 1; }

}  // namespace Vorda::Platform
