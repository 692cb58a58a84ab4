/*
 * The POSIX console helpers, each a thin layer over one or two system calls.
 */
#include "platform/console.h"

#include <unistd.h>

#include <csignal>

namespace Vorda::Platform {

std::vector<std::string> ToolArguments(int argc, char** argv) {
  // With argc 0 both ends are argv, which gives an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void OnInterrupt(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// The write then returns EFBIG.
void KeepWritingPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace Vorda::Platform
