#include "convert/still_file.h"

#include "platform/errors/errors.h"
#include "platform/files/temporary_file.h"

#include <cerrno>
#include <chrono>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avi2orv {

namespace {

// A temporary still is written and renamed within one frame's time; one a
// minute old belongs to a writer that is gone, even one whose process id
// another machine sharing the folder has in use.
constexpr std::chrono::seconds kStaleAfter{60};

// The rename would go through where opening the file for writing would not.
void checkReplaceable(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw FileCreateError(path, errno);  // a name too long, say
        return;
    }
    if (S_ISDIR(st.st_mode)) throw FileCreateError(path, EISDIR);
    if (S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        throw FileCreateError(path, EACCES);
}

std::string createTemporary(const std::string& path, int& fd)
{
    checkReplaceable(path);
    std::string temporary;
    fd = files::CreateTemporaryBeside(path, temporary);
    if (fd < 0) throw FileCreateError(path, errno);
    return temporary;
}

}  // namespace

StillFile::StillFile(std::string path) : path_(std::move(path)), temporary_(createTemporary(path_, fd_)) {}

StillFile::~StillFile()
{
    close();
}

StillFile::StillFile(StillFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), temporary_(std::move(other.temporary_))
{
}

StillFile& StillFile::operator=(StillFile&& other) noexcept
{
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void StillFile::close()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void StillFile::write(std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            close();
            throw FileCreateError(path_, error);
        }
        done += size_t(n);
    }
    // A network file system may report a failed write only at the close.
    if (::close(std::exchange(fd_, -1)) != 0) throw FileCreateError(path_, errno);
}

void StillFile::commit()
{
    if (::rename(temporary_.path().c_str(), path_.c_str()) != 0) throw FileCreateError(path_, errno);
    temporary_.keep();
}

void WriteStill(const std::string& path, std::span<const uint8_t> bytes)
{
    StillFile still(path);
    still.write(bytes);
    still.commit();
}

StillRun::StillRun(std::string folder) : folder_(std::move(folder))
{
    files::RemoveStaleTemporaries(
        folder_, [](std::string_view target) { return target.ends_with(".jpg"); }, kStaleAfter);
}

StillRun::~StillRun()
{
    if (finished_) return;
    try {
        finish();
    } catch (...) {
    }
}

// syncfs: one call flushes the run's files and the folder's entries together.
// Flushing each file by itself would cost a journal commit per file.
void StillRun::finish()
{
    finished_ = true;
    const int fd = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int failed = fd < 0 || ::syncfs(fd) != 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    if (failed) throw OsError("Cannot flush " + folder_ + " to disk (" + std::generic_category().message(failed) + ")");
}

}  // namespace avi2orv
