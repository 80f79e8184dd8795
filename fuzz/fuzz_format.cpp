// The reader of the other containers (MP4, MOV, Matroska, WebM, MPEG-TS,
// MPEG-PS, through libavformat) under libFuzzer, through the library's face;
// its seeds are the AVI seeds remuxed (make_format_corpus.sh).
#include "fuzz/drive_library.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlanForOneCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What the AVI reader takes is fuzz_avi's.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "AVI ", 4) == 0) return 0;
    fuzz::DriveLibrary(data, size);
    return 0;
}
