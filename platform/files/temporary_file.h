#pragma once

// Hidden temporary files made beside the file they are to replace, so that a
// rename puts them in place in one step, and the clean-up of those that a killed
// process left behind.
//
// A temporary file is named "." + the target's name + "." + the process id + "@"
// + a tag of the machine's name + "-" + a serial number:
// ".avi2orv.ini.4711@5f0c2e1a-0". Hidden, it is never taken for the file
// itself, and the name says which process on which machine made it: a folder
// shared by several machines holds temporaries whose process ids mean nothing
// here. A target name too long for that is cut in its middle, its ending kept.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace avi2orv::files {

// Creates a new temporary file for target (O_EXCL, mode 0666 less the umask)
// and sets temporary to its path. Returns its descriptor, or -1 with errno set.
// Safe to call from several threads at once.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);

class ScratchFile;

// As CreateTemporaryBeside, with the file made a ScratchFile (see
// crash_cleanup.h) before it exists, so that not even a crash between its
// creation and its registration leaves it behind.
int CreateScratchBeside(const std::string& target, ScratchFile& scratch);

struct TemporaryName {
    std::string_view target;  // the name of the file it was made for
    pid_t owner;
    // The machine's tag; none in the names of builds that did not write one.
    std::optional<uint32_t> host;
};

// The tag this machine's temporaries carry: a hash of its host name.
uint32_t ThisHostTag();

// What a name made by CreateTemporaryBeside says; nullopt for any other name.
std::optional<TemporaryName> ParseTemporaryName(std::string_view name);

// Removes from folder the temporary files whose target `ours` accepts and
// whose writer is gone: at once when it was a process of this machine that no
// longer runs; when the name says another machine, or no machine, once the
// file was last changed at least minimumAge ago (and, with no machine, its
// process does not run here). Whatever cannot be read or removed is left as it is.
void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view target)>& ours,
                            std::chrono::seconds minimumAge = std::chrono::seconds(0));

}  // namespace avi2orv::files
