#pragma once

// The window's conversion run writes its JPEG files through this: the GUI
// thread hands each frame's picture over and goes on with the next frame, while
// worker threads compress the pictures and write the stills (StillFile). The
// stills are put in place strictly in the order the frames were handed over
// (StillSequence), so the files on disk are always those of the first frames,
// with no hole; once one fails, none after it appears, and the failure comes
// back to the GUI thread as the error a write on the GUI thread would have
// raised.
//
// Threads: the object is made, fed and asked on one thread (the GUI thread);
// the pictures handed over are shared copies (QImage), which nobody writes to
// while a worker reads them.

#include "convert/still_sequence.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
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

    // Waits until every frame handed over is in place or, after a failure,
    // dropped. Returns the failure, if any, and forgets it; the frames handed
    // over next are a sequence of their own.
    std::optional<Failure> finish();

private:
    struct Job {
        uint64_t ticket;
        QImage picture;
        std::string path;
        int quality;
    };
    void work();
    std::optional<Failure> writeStill(Job& job);
    void failed(Failure failure);  // with mutex_ held

    std::mutex mutex_;
    std::condition_variable work_, room_, done_;
    std::deque<Job> jobs_;              // handed over, not yet taken
    uint64_t handedOver_ = 0;           // the last ticket given
    size_t inHand_ = 0;                 // handed over, not yet in place or dropped
    size_t maxInHand_;
    bool stopping_ = false;
    std::atomic<size_t> placed_{0};
    std::optional<StillSequence> sequence_;  // of the frames since the last finish()
    uint64_t firstTicket_ = 1;               // the sequence's index 0
    std::optional<Failure> failure_;
    std::vector<std::thread> workers_;
};

}  // namespace avi2orv
