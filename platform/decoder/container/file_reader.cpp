/*
 * Opens a regular file, records its identity, and reads it by offset. The size is the one found at
 * opening, and a file that grows later keeps it.
 */
#include "platform/decoder/container/file_reader.h"

#include "platform/decoder/decoder_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decoder {
namespace {

FileIdentity identityOf(const std::string& path, const struct stat& st)
{
    // The time is joined into one count of nanoseconds: 5 s and 20 ns give 5000000020.
    return {path, uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

bool identify(const std::string& path, FileIdentity& out)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = identityOf(path, st);
    return true;
}

FileReader::FileReader(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw OpenError("cannot open " + path);
    struct stat st{};
    // Asks the open descriptor, not the path, so the identity belongs to the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw OpenError("not a regular file: " + path);
    }
    identity_ = identityOf(path, st);
}

FileReader::~FileReader()
{
    if (fd_ >= 0) ::close(fd_);
}

size_t FileReader::read(uint64_t offset, void* into, size_t count) const
{
    size_t done = 0;
    auto* out = static_cast<char*>(into);
    while (done < count) {
        // pread leaves the descriptor's position alone, so threads can share one reader. A short
        // read continues where it stopped.
        ssize_t n = ::pread(fd_, out + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace decoder
