#pragma once

// The working folder WorkDir, where every frame shown passes through a swap
// bitmap and the Output Settings dialog writes its sample "swap.jpg". It is the
// program's own: made once with mkdtemp, mode 0700, under $XDG_RUNTIME_DIR (the
// user's private runtime folder) or, without one, the system's temporary
// folder. So the program works whatever folder it was started in, leaves
// nothing there, and no other user can read its frames or plant a link at a
// name it writes. The folder goes, with everything in it, when the program ends.

#include <string>
#include <vector>

namespace avi2orv {

// The process's working folder, without a final separator: made at the first
// call, the same path at every later one until RemoveWorkDir. Throws OsError
// with the system's reason when none can be made. Removal at exit is arranged.
std::string MakeWorkDir();

// Removes the working folder and the files in it; nothing happens when there is
// none. It makes only system calls on what MakeWorkDir fixed and allocates
// nothing, so a signal handler may call it too.
void RemoveWorkDir() noexcept;

// Where the working folder may be made, in order: $XDG_RUNTIME_DIR when it is an
// absolute path, then $TMPDIR when it is one, else /tmp.
std::vector<std::string> WorkDirParents();

// A new folder "avi2orv-XXXXXX", mode 0700, in the first of parents that allows
// one; throws OsError naming the last parent tried and the system's reason.
std::string MakePrivateFolder(const std::vector<std::string>& parents);

}  // namespace avi2orv
