#include "platform/files/file_stock.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace avi2orv::files {

namespace {

// A file named a moment ago is still being read under its name; one handed
// back longer ago than this has surely lost it.
constexpr auto kRetiredLinger = std::chrono::milliseconds(100);

int makeUnnamed(const std::string& folder, size_t size)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::fallocate(fd, 0, 0, off_t(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileStock::FileStock() : worker_([this] { run(); }) {}

FileStock::~FileStock()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
    for (int fd : ready_) ::close(fd);
    for (int fd : retired_) ::close(fd);
}

FileStock& FileStock::shared()
{
    static FileStock stock;
    return stock;
}

int FileStock::take(const std::string& folder, size_t size)
{
    std::lock_guard lock(mutex_);
    if (folder != folder_ || size != size_) {
        // Those made for another folder or size are of no use now.
        for (int fd : ready_) retired_.push_back(fd);
        ready_.clear();
        if (folder != folder_) unsupported_ = false;
        folder_ = folder;
        size_ = size;
    }
    int taken = -1;
    if (!ready_.empty()) {
        taken = ready_.front();
        ready_.pop_front();
    }
    ++calls_;
    if (wantsMore()) wake_.notify_one();
    return taken;
}

bool FileStock::name(int fd, const std::string& path)
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void FileStock::giveBack(int fd)
{
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    retired_.push_back(fd);
    ++calls_;
    // A stock thread that is making files comes to this one by itself.
    if (retired_.size() == 1 && !wantsMore()) wake_.notify_one();
}

bool FileStock::wantsMore() const
{
    return !unsupported_ && size_ > 0 && size_ <= kLargestFile && ready_.size() < kReady;
}

// Files are made first, closed after: the writer may be waiting for the next one.
void FileStock::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (wantsMore()) {
            prepare(lock);
        } else if (retired_.size() > 1) {
            // The newest file handed back may still be read under its name.
            closeRetired(lock, 1);
        } else if (!retired_.empty()) {
            const uint64_t calls = calls_;
            if (!wake_.wait_for(lock, kRetiredLinger, [&] { return stopping_ || calls_ != calls; })) closeRetired(lock, 0);
        } else {
            wake_.wait(lock, [this] { return stopping_ || wantsMore() || !retired_.empty(); });
        }
    }
}

// Takes the storage with the lock let go, so that neither side waits on the other.
void FileStock::prepare(std::unique_lock<std::mutex>& lock)
{
    const std::string folder = folder_;
    const size_t size = size_;
    lock.unlock();
    const int fd = makeUnnamed(folder, size);
    lock.lock();
    const bool stillWanted = folder == folder_ && size == size_;
    if (fd < 0) {
        if (stillWanted) unsupported_ = true;
    } else if (stillWanted) {
        ready_.push_back(fd);
    } else {
        retired_.push_back(fd);
    }
}

void FileStock::closeRetired(std::unique_lock<std::mutex>& lock, size_t keep)
{
    while (retired_.size() > keep) {
        const int fd = retired_.front();
        retired_.pop_front();
        lock.unlock();
        ::close(fd);
        lock.lock();
    }
}

}  // namespace avi2orv::files
