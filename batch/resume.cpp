/*
 * Judges what lies at a path from its metadata and, for a still, from its first and last two
 * bytes; the picture between them is not read.
 */
#include "batch/resume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batch {
namespace {

FileFacts factsOf(const struct stat& st)
{
    return {uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool bytesAt(int fd, off_t at, uint8_t first, uint8_t second)
{
    uint8_t two[2];
    return ::pread(fd, two, 2, at) == 2 && two[0] == first && two[1] == second;
}

}  // namespace

std::optional<FileFacts> FactsOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return factsOf(st);
}

std::optional<FileFacts> WholeStill(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; S_ISREG then turns it
    // away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // With at least four bytes the two markers cannot overlap.
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4 &&
                       bytesAt(fd, 0, 0xff, 0xd8) && bytesAt(fd, st.st_size - 2, 0xff, 0xd9);
    ::close(fd);
    if (!whole) return std::nullopt;
    return factsOf(st);
}

}  // namespace batch
