#pragma once

// Files that must not outlive the work they belong to: a swap bitmap between
// its writing and its loading, a still under its temporary name. Each one is
// removed when its ScratchFile goes away, and, once RemoveScratchFilesOnCrash
// has run, also when the process dies of a signal it can catch (a crash, an
// abort). A SIGKILL cannot be caught; what it leaves is cleaned up by the next
// run where the files say whose they were.

#include <string>

namespace avi2orv::files {

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that
// remove the scratch files alive at the moment, then run alsoOnCrash (when
// given: it must be safe inside a signal handler), and then let the signal end
// the process as it would have.
void RemoveScratchFilesOnCrash(void (*alsoOnCrash)() noexcept = nullptr);

// True once a crash handler has begun: no scratch file is to be made any more.
bool Crashing();

class ScratchFile {
public:
    // Nothing is created here; path names the file that is about to be (an
    // empty path: none).
    explicit ScratchFile(std::string path);
    ~ScratchFile();  // removes the file, if it exists
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;

    const std::string& path() const { return path_; }
    // The file has become something to keep: it is no longer removed.
    void keep();

private:
    void remove();
    void forget();

    std::string path_;
    int slot_ = -1;  // in the crash handler's table; -1 when not there
};

}  // namespace avi2orv::files
