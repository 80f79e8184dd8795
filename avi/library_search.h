#pragma once

// Opening a shared library by name the way the program finds its own: through
// LD_LIBRARY_PATH, the program's run path (with $ORIGIN, the program's folder)
// and the system's folders. dlopen alone searches the run path of the object
// that calls it, and that need not be the program: a sanitizer's dlopen wrapper
// has no run path, so under it the library beside the program went unfound.

#include <string>
#include <vector>

// The folders the dynamic linker searches for the program's libraries, in order.
std::vector<std::string> ProgramLibraryFolders();

// dlopen of the first file of that name in those folders; a name with a slash,
// or one in none of them, goes to dlopen as it stands (dlerror then says why).
void* OpenProgramLibrary(const std::string& name, int mode);
