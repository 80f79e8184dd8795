#pragma once

// The window's conversion run writes its JPEG files through this: the GUI
// thread hands each frame's picture over and goes on with the next frame, while
// worker threads compress the pictures and write the files. The files are
// written strictly in the order the frames were handed over, so the files on
// disk are always those of the first frames, with no hole; once one fails, none
// after it is written, and the failure comes back to the GUI thread as the very
// error a write on the GUI thread would have raised.
//
// Threads: the object is made, fed and asked on one thread (the GUI thread);
// the pictures handed over are shared copies (QImage), which nobody writes to
// while a worker reads them.

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace avi2orv {

class FrameWriter {
public:
    // workers threads; at most 2 * workers + 1 frames are in hand at a time.
    explicit FrameWriter(int workers);
    ~FrameWriter();  // what was handed over is still written
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    struct Failure {
        uint64_t ticket;           // of the frame whose file failed
        std::exception_ptr error;  // what writing it raised
    };

    // Hands over a 24-bit picture (either order of triples) to be written as a
    // baseline JPEG file at path, at quality; waits while the writer has its
    // hands full. Returns the frame's ticket, counting from 1, in order.
    uint64_t write(QImage picture, std::string path, int quality);

    // How many frames may be in hand at a time.
    size_t capacity() const { return maxInHand_; }

    // The first failure, if any, so far; it stays until finish() hands it out.
    std::optional<Failure> failure();

    // Waits until every frame handed over is written or, after a failure,
    // dropped. Returns the failure, if any, and forgets it.
    std::optional<Failure> finish();

private:
    struct Job {
        uint64_t ticket;
        QImage picture;
        std::string path;
        int quality;
    };
    struct Compressed {
        std::vector<uint8_t> bytes;
        std::exception_ptr error;
    };

    void work();
    void writeInOrder(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable work_, room_, done_;
    std::deque<Job> jobs_;                       // handed over, not yet taken
    std::map<uint64_t, std::pair<std::string, Compressed>> compressed_;  // waiting for their turn
    uint64_t handedOver_ = 0;                    // the last ticket given
    uint64_t written_ = 0;                       // every ticket up to this one is written or dropped
    size_t inHand_ = 0;                          // handed over, not yet written or dropped
    size_t maxInHand_;
    bool writing_ = false;                       // a worker writes files in order
    bool stopping_ = false;
    std::optional<Failure> failure_;
    std::vector<std::thread> workers_;
};

}  // namespace avi2orv
