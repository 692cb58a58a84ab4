/*
 * Writes straight to the file descriptor, repeating a write that a signal interrupted, and has
 * SIGPIPE ignored for the whole process.
 */
#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Vorda::Platform {

void UseStandardOutputForData() { std::signal(SIGPIPE, SIG_IGN); }

long long WriteSomeToStandardOutput(const void* data, std::size_t size) {
  for (;;) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0 && errno == EINTR) continue;
    return put;
  }
}

}  // namespace Vorda::Platform
