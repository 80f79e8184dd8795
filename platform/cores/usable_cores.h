#pragma once

namespace platform {

// The cores this process may run on: those of its affinity mask (taskset, a
// container's CPU set), not every core of the machine, and no more than the
// environment variable AVI2ORV_CORES allows when it holds a whole number from
// 1 up (anything else there is ignored). Every thread count of the programs
// is planned from this; what they write does not depend on it. At least 1.
int UsableCores();

}  // namespace platform
