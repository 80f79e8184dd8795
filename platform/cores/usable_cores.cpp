/*
 * Takes the number of cores the scheduler allows this process and lowers it to the limit in the
 * environment, if a usable one is set.
 */
#include "platform/cores/usable_cores.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include <sched.h>

namespace platform {
namespace {

int maskCores()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) return std::max(1, CPU_COUNT(&mask));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The limit AVI2ORV_CORES sets, or INT_MAX when it sets none.
int limitFromEnvironment()
{
    const char* text = std::getenv("AVI2ORV_CORES");
    // A digit must come first because strtol itself accepts leading blanks and a sign; " 4" and
    // "+4" therefore set no limit.
    if (!text || *text < '0' || *text > '9') return INT_MAX;
    char* end = nullptr;
    errno = 0;
    const long limit = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || limit < 1 || limit > INT_MAX) return INT_MAX;
    return int(limit);
}

}  // namespace

int UsableCores()
{
    return std::min(maskCores(), limitFromEnvironment());
}

}  // namespace platform
