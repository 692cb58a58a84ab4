#include "platform/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace Vorda::Platform {

unsigned UsableCores() {
  // The C++ library counts the machine's cores, whatever the process's affinity.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    cores = std::min(cores, static_cast<unsigned>(std::max(1, CPU_COUNT(&set))));
#endif
  return cores;
}

}  // namespace Vorda::Platform
