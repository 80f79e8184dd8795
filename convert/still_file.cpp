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
// minute old belongs to a writer that is gone, even one of another machine
// sharing the folder, whose process this machine cannot see. This machine's
// own go at once when their process has ended.
constexpr std::chrono::seconds kStaleAfter{60};

// Often enough that the flush at the end waits for little, seldom enough that
// the journal commit and the flush of the disk's cache that each one costs do
// not slow the writing down. On ext4, 1000 stills of 640x480 against a build
// that wrote straight under the stills' names (paired runs, medians of their
// ratios): the temporary names cost about 2 % (the rename is the dearest call
// of a still), the flushes every 250 ms and at the end 1 to 4 % more, most of
// it the wait at the end. Every 100 ms, or at a pause growing with the run,
// was no better; every 25 ms cost 6 to 12 %, back to back 45 to 60 %, only at
// the end 3 to 6 %.
constexpr std::chrono::milliseconds kFlushInterval{250};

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

}  // namespace

StillFile::StillFile(std::string path) : path_(std::move(path)), temporary_("")
{
    checkReplaceable(path_);
    fd_ = files::CreateScratchBeside(path_, temporary_);
    if (fd_ < 0) throw FileCreateError(path_, errno);
}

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

// The temporary files that killed runs left are removed first: they are never
// anyone's again.
StillRun::StillRun(std::string folder) : folder_(std::move(folder))
{
    files::RemoveStaleTemporaries(
        folder_, [](std::string_view target) { return target.ends_with(".jpg"); }, kStaleAfter);
    folderFd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        error_ = errno;
        return;
    }
    flusher_ = std::thread([this] { flushWhileRunning(); });
}

StillRun::~StillRun()
{
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

// The files go to the disk while the run goes on, so that the flush at its end
// has only the last few to wait for. syncfs: one call flushes the files and the
// folder's entries together, and the kernel's own threads do the writing, not
// the run's. Starting each file's write-back as it is written (sync_file_range)
// cost 2 to 5 % more, that work then falling on the run's threads; flushing
// each file by itself (fsync in a thread of its own) over 10 %, a journal
// commit and a flush of the disk's cache per file. The price: syncfs
// also waits for what other programs have written to the same file system.
void StillRun::flushWhileRunning()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kFlushInterval, [this] { return stopping_; })) {
        lock.unlock();
        const int failed = ::syncfs(folderFd_) != 0 ? errno : 0;
        lock.lock();
        // A write-back error is reported to one syncfs only: it is kept for finish().
        if (failed && !error_) error_ = failed;
    }
}

void StillRun::finish()
{
    finished_ = true;
    if (flusher_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        flusher_.join();
    }
    if (folderFd_ >= 0 && ::syncfs(folderFd_) != 0 && !error_) error_ = errno;
    if (error_) throw OsError(WithSystemReason("Cannot flush " + folder_ + " to disk", error_));
}

}  // namespace avi2orv
