#include "platform/console.h"

#include <unistd.h>

#include <csignal>

namespace Vorda::Platform {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void OnInterrupt(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void KeepWritingPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace Vorda::Platform
