#include "platform/console.h"

#include <io.h>

#include <csignal>
#include <cstdio>

namespace Vorda::Platform {

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

// The C runtime turns the console's Ctrl+C into SIGINT.
void OnInterrupt(void (*handler)(int)) { std::signal(SIGINT, handler); }

// Windows has no file-size limit signal.
void KeepWritingPastFileSizeLimit() {}

}  // namespace Vorda::Platform
