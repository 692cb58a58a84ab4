#pragma once

#include <sys/types.h>

namespace VordaTest {

// Still running, not merely a zombie waiting for its parent to collect it.
bool IsRunning(pid_t pid);

}  // namespace VordaTest
