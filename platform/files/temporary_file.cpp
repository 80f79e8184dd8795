/*
 * Makes uniquely named hidden files beside a target, reads such names back into their parts, and
 * sweeps away those whose writer is gone. Both creators draw a name from nextTemporaryName and let
 * an exclusive open decide whether it is free, trying another only on EEXIST. The sweep runs
 * folder entries through ParseTemporaryName, so the format printed by the one and the checks of
 * the other must change together.
 */
#include "platform/files/temporary_file.h"

#include "platform/files/crash_cleanup.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avi2orv::files {

namespace {

// Atomic, so that threads creating files at once draw different numbers; after a wrap to 0 the
// exclusive open still catches a name in use.
std::atomic<unsigned> serial{0};

std::string folderOf(const std::string& path)
{
    // The slash stays on, so a file name can be appended directly: "a/b.ini" gives "a/", and a
    // bare "b.ini" gives an empty string.
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string nameOf(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of('/') + 1);
}

// The longest name a folder takes on the usual file systems.
constexpr size_t kNameMax = 255;

// A name that fits the target's own limit must not fail for the few characters
// its temporary name adds: a long one is cut in its middle, keeping its ending.
std::string fitting(const std::string& name, size_t room)
{
    if (name.size() <= room) return name;
    constexpr size_t kEnding = 16;
    // With room 238, a name of 250 bytes becomes its first 221, "~" and its last 16. Room must be
    // at least 17, or the subtraction wraps.
    return name.substr(0, room - kEnding - 1) + "~" + name.substr(name.size() - kEnding);
}

template <typename Number>
std::optional<Number> wholeNumber(std::string_view digits)
{
    Number value{};
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value);
    // from_chars stops quietly at the first non-digit, so "47x" is caught by stop falling short of
    // end. The empty test must precede front().
    if (digits.empty() || error != std::errc() || stop != end || digits.front() == '+' || digits.front() == '-')
        return std::nullopt;
    return value;
}

std::optional<uint32_t> hexTag(std::string_view digits)
{
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (digits.size() != 8 || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// FNV-1a: the same name gives the same tag in every build.
uint32_t hostTag()
{
    // The last byte is never offered to gethostname, so a truncated name still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return 0;
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
    return hash;
}

// A process that exists, even one this user may not signal, still runs.
bool running(pid_t pid)
{
    // Signal 0 delivers nothing and only tests for existence. An id since reused by another
    // process counts as running, which keeps the file.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool oldEnough(int folder, const char* name, std::chrono::seconds minimumAge)
{
    if (minimumAge.count() <= 0) return true;
    struct stat st {};
    // A file that cannot be examined counts as too young and so stays; a link is judged by its own
    // time.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return std::time(nullptr) - st.st_mtime >= minimumAge.count();
}

std::string nextTemporaryName(const std::string& target)
{
    const std::string name = nameOf(target);
    char owner[48];
    std::snprintf(owner, sizeof owner, ".%ld@%08x-%u", long(::getpid()), unsigned(ThisHostTag()), serial++);
    return folderOf(target) + "." + fitting(name, kNameMax - 1 - std::strlen(owner)) + owner;
}

int createExclusive(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

constexpr int kAttempts = 100;

}  // namespace

int CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = nextTemporaryName(target);
        const int fd = createExclusive(temporary);
        // Only a name clash is worth another try; any other error would just repeat.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int CreateScratchBeside(const std::string& target, ScratchFile& scratch)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Crashing()) break;
        ScratchFile candidate(nextTemporaryName(target));
        const int fd = createExclusive(candidate.path());
        // Made while the crash handler cleaned up: it would outlive the process.
        if (fd >= 0 && Crashing()) {
            ::close(fd);
            break;
        }
        if (fd >= 0) {
            scratch = std::move(candidate);
            return fd;
        }
        // Saved because keep() may change errno before it is tested.
        const int error = errno;
        candidate.keep();  // whatever is there under that name is not ours
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = Crashing() ? ECANCELED : EEXIST;
    return -1;
}

std::optional<TemporaryName> ParseTemporaryName(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    // Searched from the right, since the target may itself hold dots and dashes:
    // ".avi2orv.ini.4711@5f0c2e1a-0" has its dash at 26 and dot at 12, giving target "avi2orv.ini"
    // and owner "4711@5f0c2e1a".
    const size_t dash = name.rfind('-');
    const size_t dot = dash == std::string_view::npos ? dash : name.rfind('.', dash);
    if (dot == std::string_view::npos || dot < 2) return std::nullopt;
    std::string_view owner = name.substr(dot + 1, dash - dot - 1);
    std::optional<uint32_t> host;
    if (const size_t at = owner.find('@'); at != std::string_view::npos) {
        host = hexTag(owner.substr(at + 1));
        // A malformed tag refuses the whole name; taken as absent, it would have the process id
        // judged against this machine.
        if (!host) return std::nullopt;
        owner = owner.substr(0, at);
    }
    const auto pid = wholeNumber<pid_t>(owner);
    if (!pid || *pid <= 0 || !wholeNumber<unsigned>(name.substr(dash + 1))) return std::nullopt;
    // The target is a view into name, valid only as long as the caller's characters are.
    return TemporaryName{name.substr(1, dot - 1), *pid, host};
}

uint32_t ThisHostTag()
{
    static const uint32_t tag = hostTag();
    return tag;
}

void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view)>& ours,
                            std::chrono::seconds minimumAge)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<TemporaryName> temporary = ParseTemporaryName(entry->d_name);
        if (!temporary || !ours(temporary->target)) continue;
        // An absent tag compares unequal, so here is false for names without one.
        const bool here = temporary->host == ThisHostTag();
        if ((here || !temporary->host) && running(temporary->owner)) continue;
        if (here || oldEnough(::dirfd(dir.get()), entry->d_name, minimumAge))
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

}  // namespace avi2orv::files
