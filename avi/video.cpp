/*
 * Binds the AVI library at run time: its functions are reached through global pointers that stay
 * null until LoadAviLibrary looks them up by name. UnloadAviLibrary shuts the library down and
 * clears them again. Both work on one shared handle, so code that calls through the pointers must
 * run between the two.
 */
#include "avi/video.h"

#include "avi/library_search.h"

#include <dlfcn.h>

TAVIFileInfo AVIFileInfo = nullptr;
TAVIFileInit AVIFileInit = nullptr;
TAVIFileExit AVIFileExit = nullptr;
TAVIFileOpenA AVIFileOpenA = nullptr;
TAVIFileCreateStreamA AVIFileCreateStreamA = nullptr;
TAVIFileGetStream AVIFileGetStream = nullptr;
TAVIStreamGetFrame AVIStreamGetFrame = nullptr;
TAVIStreamGetFrameClose AVIStreamGetFrameClose = nullptr;
TAVIStreamGetFrameOpen AVIStreamGetFrameOpen = nullptr;
TAVIStreamInfo AVIStreamInfo = nullptr;
TAVIStreamSetFormat AVIStreamSetFormat = nullptr;
TAVIStreamWrite AVIStreamWrite = nullptr;
TAVIStreamRelease AVIStreamRelease = nullptr;
TAVIFileRelease AVIFileRelease = nullptr;

bool AviLibraryLoaded = false;
// Read when the library is loaded, so a different name has to be set before LoadAviLibrary.
std::string AviLibraryName = "libavifil32.so";

namespace {

void* libraryHandle = nullptr;

template <typename T>
void lookUp(T& entry, const char* name)
{
    // A name the library lacks leaves its pointer null and is not reported here, so callers test
    // the entries they need.
    entry = reinterpret_cast<T>(dlsym(libraryHandle, name));
}

bool bindLibrary()
{
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded afterwards.
    libraryHandle = OpenProgramLibrary(AviLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!libraryHandle) return false;
    lookUp(AVIFileInfo, "AVIFileInfo");
    lookUp(AVIFileInit, "AVIFileInit");
    lookUp(AVIFileExit, "AVIFileExit");
    lookUp(AVIFileOpenA, "AVIFileOpenA");
    lookUp(AVIFileCreateStreamA, "AVIFileCreateStreamA");
    lookUp(AVIFileGetStream, "AVIFileGetStream");
    lookUp(AVIStreamGetFrame, "AVIStreamGetFrame");
    lookUp(AVIStreamGetFrameClose, "AVIStreamGetFrameClose");
    lookUp(AVIStreamGetFrameOpen, "AVIStreamGetFrameOpen");
    lookUp(AVIStreamInfo, "AVIStreamInfo");
    lookUp(AVIStreamSetFormat, "AVIStreamSetFormat");
    lookUp(AVIStreamWrite, "AVIStreamWrite");
    lookUp(AVIStreamRelease, "AVIStreamRelease");
    lookUp(AVIFileRelease, "AVIFileRelease");
    // Only this entry is required for loading to succeed.
    if (!AVIFileInit) return false;
    try {
        AVIFileInit();
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

// The module's start-up: runs once, before any window exists.
bool LoadAviLibrary()
{
    AviLibraryLoaded = bindLibrary();
    return AviLibraryLoaded;
}

void UnloadAviLibrary()
{
    // Makes a second call, or one after a failed load, do nothing.
    if (!AviLibraryLoaded) return;
    // Has to come before dlclose, which may unmap the code it calls.
    if (AVIFileExit) AVIFileExit();
    dlclose(libraryHandle);
    libraryHandle = nullptr;
    // Unbound again: nothing may call into the unloaded library.
    AviLibraryLoaded = false;
    AVIFileInfo = nullptr; AVIFileInit = nullptr; AVIFileExit = nullptr; AVIFileOpenA = nullptr;
    AVIFileCreateStreamA = nullptr; AVIFileGetStream = nullptr; AVIStreamGetFrame = nullptr;
    AVIStreamGetFrameClose = nullptr; AVIStreamGetFrameOpen = nullptr; AVIStreamInfo = nullptr;
    AVIStreamSetFormat = nullptr; AVIStreamWrite = nullptr; AVIStreamRelease = nullptr; AVIFileRelease = nullptr;
}
