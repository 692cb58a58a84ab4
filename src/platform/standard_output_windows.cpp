#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

namespace Vorda::Platform {

// A pipe whose reader has gone fails the write (EPIPE or EINVAL); there is no signal.
void UseStandardOutputForData() { ::_setmode(::_fileno(stdout), _O_BINARY); }

long long WriteSomeToStandardOutput(const void* data, std::size_t size) {
  // _write takes an unsigned int count.
  constexpr std::size_t kLargestWrite = 1u << 30;
  return ::_write(::_fileno(stdout), data, static_cast<unsigned>(std::min(size, kLargestWrite)));
}

}  // namespace Vorda::Platform
