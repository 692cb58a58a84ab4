#pragma once

// The cores this process may run on: the machine's, fewer when the process is confined to
// some of them (taskset, a container's CPU set, a job's affinity), so a pool of threads is
// sized for what it gets rather than for the machine.

namespace Vorda::Platform {

// At least 1.
unsigned UsableCores();

}  // namespace Vorda::Platform
