#include "platform/usable_cores.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace Vorda::Platform {

unsigned UsableCores() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    const auto allowed = static_cast<unsigned>(
        std::bitset<sizeof(DWORD_PTR) * 8>(static_cast<unsigned long long>(process)).count());
    cores = std::min(cores, allowed);
  }
  return cores;
}

}  // namespace Vorda::Platform
