#pragma once

#include <cstddef>

// Standard output as a channel for binary data, for a tool of ours that streams frames into
// another program's pipe.

namespace Vorda::Platform {

// Makes standard output carry bytes unchanged (Windows would turn every LF into CR LF), and
// makes a reader that has gone show as a failed write (EPIPE) instead of a signal that ends
// the process without a word (POSIX).
void UseStandardOutputForData();

// Writes all bytes to standard output. False, with errno set, when a write failed.
bool WriteStandardOutput(const void* data, std::size_t size);

// One write of up to `size` bytes: how many went, or -1 with errno set.
long long WriteSomeToStandardOutput(const void* data, std::size_t size);

}  // namespace Vorda::Platform
