#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// Runs a piece of work in a child process that may map only `allowance` bytes more than it
// holds when it starts: work that would allocate more fails there (a sanitizer's allocator
// ends the child) instead of taking the machine's memory. The limit is set in the child after
// the fork, so a sanitizer's shadow memory, mapped long before, is not counted against it.
// Linux only.

namespace VordaTest {

// The process's address space, from /proc/self/status (VmSize, in KiB).
inline std::uint64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// True when the work ran to its end in the child and returned true.
template <typename Work>
bool RunsWithin(std::uint64_t allowance, Work work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const std::uint64_t held = AddressSpaceBytes();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(held + allowance);
    if (held == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    const bool done = work();
    std::fflush(nullptr);
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace VordaTest
