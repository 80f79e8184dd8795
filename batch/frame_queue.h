#pragma once

// Frames on their way from the decoding thread to the encoding threads. A frame
// counts against the queue's limits until its encoder is done with it, so the
// pictures held in memory stay within a count and a byte budget however many
// threads encode and however long the run.

#include "platform/decoder/dib.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace batch {

struct FrameJob {
    size_t index = 0;  // in the run's order
    std::string path;
    std::shared_ptr<const decoder::DibImage> image;

    size_t bytes() const { return image ? image->packedSize() : 0; }
};

class FrameQueue {
public:
    // At least one frame is always let in, whatever its size.
    FrameQueue(size_t maxFrames, size_t maxBytes);

    // Waits for room.
    void push(FrameJob job);
    // Waits for a job; empty once the queue is closed and drained.
    std::optional<FrameJob> pop();
    // The encoder is done with a job that pop handed out.
    void release(size_t bytes);

    // No more jobs will come; those queued are still handed out.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable work_;
    std::deque<FrameJob> jobs_;
    size_t held_ = 0;  // queued and being encoded
    size_t heldBytes_ = 0;
    const size_t maxFrames_;
    const size_t maxBytes_;
    bool closed_ = false;
};

}  // namespace batch
