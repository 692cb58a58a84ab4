#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Vorda::Platform {

// A pipe whose reader has gone fails the write (EPIPE or EINVAL); there is no signal.
void UseStandardOutputForData() { ::_setmode(::_fileno(stdout), _O_BINARY); }

bool WriteStandardOutput(const void* data, std::size_t size) {
  // _write takes an unsigned int count.
  constexpr std::size_t kLargestWrite = 1u << 30;
  const char* bytes = static_cast<const char*>(data);
  const int out = ::_fileno(stdout);
  while (size > 0) {
    const int put = ::_write(out, bytes, static_cast<unsigned>(std::min(size, kLargestWrite)));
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
