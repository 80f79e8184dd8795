// The avi2orv-batch that users run: it holds back the signals that stop a run
// and starts the converter in its place (the same process). Loading FFmpeg and
// the libraries it brings takes the converter some 25 ms before any code of its
// own runs, and a signal in that time would end it without a word; held back,
// the signal waits for the converter to take it (batch/stop_signals.h). This
// program loads nothing but the C library and does nothing else, so the time
// in which a signal still ends a run unseen is about a millisecond.
//
// The converter lies in the folder of the program's private files, seen from
// this program's own folder, installed as in the build tree.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <sys/auxv.h>
#include <unistd.h>

namespace {

constexpr char kConverter[] = "/../lib/avi2orv/avi2orv-batch-converter";

// This program's own folder; false when it cannot be told.
bool ownFolder(char (&folder)[PATH_MAX])
{
    ssize_t n = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (n <= 0) {
        // Without /proc (a bare chroot): the path it was started by.
        const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
        if (!started || !::realpath(started, folder)) return false;
        n = ssize_t(std::strlen(folder));
    }
    folder[n] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (!slash) return false;
    *slash = '\0';
    return true;
}

}  // namespace

int main(int, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, number);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    char folder[PATH_MAX];
    char converter[PATH_MAX + sizeof kConverter];
    if (!ownFolder(folder)) {
        std::fputs("avi2orv-batch: cannot find the folder it was started from\n", stderr);
        return 1;
    }
    std::snprintf(converter, sizeof converter, "%s%s", folder, kConverter);
    ::execv(converter, argv);
    std::fprintf(stderr, "avi2orv-batch: cannot start %s: %s\n", converter, std::strerror(errno));
    return 1;
}
