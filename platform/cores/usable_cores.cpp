/*
 * Asks the kernel first; if that fails, falls back to hardware_concurrency(), whose 0 for unknown
 * becomes 1.
 */
#include "platform/cores/usable_cores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace platform {

int UsableCores()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) return std::max(1, CPU_COUNT(&mask));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace platform
