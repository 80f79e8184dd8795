#pragma once

namespace platform {

// The cores this process may run on: those of its affinity mask (taskset, a
// container's CPU set), not every core of the machine. At least 1.
int UsableCores();

}  // namespace platform
