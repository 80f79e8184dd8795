#include "app/work_dir.h"

#include "platform/errors/errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace avi2orv {
namespace {

// What RemoveWorkDir needs, fixed by MakeWorkDir: the folder's path, and the
// folder itself held open, so that its files are removed from it and not from
// whatever a path would lead to by then.
char workDirPath[PATH_MAX];
std::atomic<int> workDirFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

bool absolute(const char* path) { return path && path[0] == '/'; }

bool dotOrDotDot(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes every entry of the folder; another pass follows as long as one
// removes something, since removing while reading may pass entries over.
void emptyFolder(int fd) noexcept
{
    alignas(dirent64) char buffer[4096];
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (dotOrDotDot(entry->d_name)) continue;
                if (::unlinkat(fd, entry->d_name, 0) == 0 || ::unlinkat(fd, entry->d_name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
    }
}

}  // namespace

std::vector<std::string> WorkDirParents()
{
    std::vector<std::string> parents;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); absolute(runtime)) parents.emplace_back(runtime);
    const char* tmp = std::getenv("TMPDIR");
    parents.emplace_back(absolute(tmp) ? tmp : "/tmp");
    return parents;
}

std::string MakePrivateFolder(const std::vector<std::string>& parents)
{
    std::string failure = "no folder to make it in";
    for (const std::string& parent : parents) {
        std::string path = parent + (parent.ends_with('/') ? "" : "/") + "avi2orv-XXXXXX";
        if (::mkdtemp(path.data())) return path;
        failure = parent + ": " + std::strerror(errno);
    }
    throw OsError("Cannot create a working folder in " + failure);
}

std::string MakeWorkDir()
{
    if (workDirFd.load() >= 0) return workDirPath;
    const std::string path = MakePrivateFolder(WorkDirParents());
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || path.size() >= sizeof workDirPath) {
        const int error = fd < 0 ? errno : ENAMETOOLONG;
        if (fd >= 0) ::close(fd);
        ::rmdir(path.c_str());
        throw OsError("Cannot create a working folder in " + path + ": " + std::strerror(error));
    }
    std::memcpy(workDirPath, path.c_str(), path.size() + 1);
    workDirFd.store(fd);
    static const bool removedAtExit = std::atexit(RemoveWorkDir) == 0;
    (void)removedAtExit;
    return path;
}

void RemoveWorkDir() noexcept
{
    const int fd = workDirFd.exchange(-1);
    if (fd < 0) return;
    emptyFolder(fd);
    ::close(fd);
    ::rmdir(workDirPath);
}

}  // namespace avi2orv
