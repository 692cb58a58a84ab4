#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Vorda::Platform {

void UseStandardOutputForData() { std::signal(SIGPIPE, SIG_IGN); }

bool WriteStandardOutput(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace Vorda::Platform
