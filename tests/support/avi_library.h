#pragma once

// Binding the AVI library in the tests that need it. Such a test must fail when
// the library cannot be bound: after a fatal failure in an environment's or a
// suite's set-up GoogleTest reports every case as skipped, and a skipped case
// passes. So the process ends at once, saying why.

#include "avi/video.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace testing_support {

inline void bindAviLibraryOrExit()
{
    if (LoadAviLibrary()) return;
    const char* why = dlerror();
    std::fprintf(stderr, "FAILED: cannot bind %s: %s\n", AviLibraryName.c_str(), why ? why : "AVIFileInit missing or failed");
    std::exit(EXIT_FAILURE);
}

}  // namespace testing_support
