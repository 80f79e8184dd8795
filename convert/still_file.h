#pragma once

// Writing stills so that a file under a still's name is always whole: its bytes
// go to a hidden temporary file beside it (see platform/files/temporary_file.h),
// which is renamed into place only once every byte is written. A still that
// fails half-way, or whose writer is stopped or killed, leaves no file under its
// name, and one written over an older file replaces it in one step. Two writers
// of the same name each leave a whole file, the later one winning.
//
// Nothing is flushed to disk file by file: a run flushes what it wrote when it
// ends (StillRun), with one call for all its files.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/files/crash_cleanup.h"

namespace avi2orv {

class StillFile {
public:
    // Opens the temporary file. Throws FileCreateError ("Cannot create file
    // <path> (<reason>)") when the folder takes no file, or when the name is
    // taken by a folder or by a file that nobody may write.
    explicit StillFile(std::string path);
    ~StillFile();  // an uncommitted still leaves nothing behind
    StillFile(StillFile&& other) noexcept;
    StillFile& operator=(StillFile&& other) noexcept;

    // Writes all of bytes and closes the temporary file; anything short of that
    // (a full disk) throws FileCreateError with the reason.
    void write(std::span<const uint8_t> bytes);
    // Puts the written file in place under its name; throws FileCreateError.
    void commit();

    const std::string& path() const { return path_; }

private:
    void close();

    std::string path_;
    int fd_ = -1;
    files::ScratchFile temporary_;
};

// StillFile(path), write(bytes), commit().
void WriteStill(const std::string& path, std::span<const uint8_t> bytes);

// The stills of one run into one folder: the temporary files that killed runs
// left there are removed at the start, and what was written is flushed to disk
// at the end (finish, or the destructor when the run ends early). In between a
// thread of its own writes the run's files out as they come.
class StillRun {
public:
    explicit StillRun(std::string folder);
    ~StillRun();  // flushes unless finish() has; a failure there is not reported
    StillRun(const StillRun&) = delete;
    StillRun& operator=(const StillRun&) = delete;

    // Flushes every file of the folder's file system; throws OsError.
    void finish();

private:
    void flushWhileRunning();

    std::string folder_;
    int folderFd_ = -1;
    bool finished_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int error_ = 0;  // the first failure to open or flush the folder
    std::thread flusher_;
};

}  // namespace avi2orv
