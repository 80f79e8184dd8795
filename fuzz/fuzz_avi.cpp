// The AVI reader under libFuzzer, through the library's face; its seeds are
// AVI files (make_fuzz_corpus).
#include "fuzz/drive_library.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlanForOneCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::DriveLibrary(data, size);
    return 0;
}
