#include "platform/standard_output.h"

#include <cerrno>

namespace Vorda::Platform {

bool WriteStandardOutput(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const long long put = WriteSomeToStandardOutput(bytes, size);
    if (put < 0) return false;
    // Not to be seen for a pipe or a file; taken as a failure rather than a reason to spin.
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
