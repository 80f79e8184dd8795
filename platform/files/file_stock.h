#pragma once

// Files written whole and read back at once, frame after frame (the frame
// extractor's swap bitmaps), spend most of their time in the file system
// taking storage for each new file and giving it back when the file goes: on
// a tmpfs that costs four times the copy of the bytes. A FileStock does both
// on a helper thread of its own. It keeps an unnamed file (O_TMPFILE) ready
// in the folder, its storage already taken, for the writer to fill and then
// name; and a file that has been named is closed there, a little later, so
// that when its name is removed its storage goes back on that thread too.
//
// Nothing of this shows in the folder: a file appears under its name only
// whole, as a new file, and an unnamed one vanishes with the process however
// it ends. Where the system offers no unnamed files the stock has none to
// give, and the writer writes its file the ordinary way.
//
// What it holds: kReady files for the last folder and size asked for, and
// one or two handed back, each no larger than kLargestFile.
//
// Threads: any thread may take and hand back; the stock's own thread does
// the rest.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace avi2orv::files {

class FileStock {
public:
    // Files larger than this are written the ordinary way: the stock would
    // hold too much memory for them.
    static constexpr size_t kLargestFile = size_t(16) << 20;
    // How many it keeps ready: the writer finds one even when the helper
    // thread was slow to make the last.
    static constexpr size_t kReady = 2;

    FileStock();
    ~FileStock();  // closes what it holds
    FileStock(const FileStock&) = delete;
    FileStock& operator=(const FileStock&) = delete;

    // The one the program's swap bitmaps go through.
    static FileStock& shared();

    // An open unnamed file in folder, readable and writable, of exactly size
    // bytes (zeros) with its storage taken; -1 when none is ready. Either way
    // the next one is asked for, for a later call with the same folder and size.
    int take(const std::string& folder, size_t size);

    // Gives name to an unnamed file taken here, which then appears under it
    // whole. False, with errno set, when it cannot (a file or a link at that
    // name among the reasons): the caller still owns the descriptor.
    static bool name(int fd, const std::string& path);

    // Hands back a descriptor the caller is done with; it is closed on the
    // stock's thread once a later one comes back, or soon after.
    void giveBack(int fd);

private:
    void run();
    bool wantsMore() const;
    void prepare(std::unique_lock<std::mutex>& lock);
    void closeRetired(std::unique_lock<std::mutex>& lock, size_t keep);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string folder_;  // of the files made, and wanted
    size_t size_ = 0;
    std::deque<int> ready_;     // made for folder_ and size_
    bool unsupported_ = false;  // folder_ takes no unnamed files
    std::deque<int> retired_;   // handed back, to be closed
    uint64_t calls_ = 0;        // of take and giveBack, so far
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace avi2orv::files
