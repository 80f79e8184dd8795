#pragma once

// Frames on their way from the decoding thread to the encoding threads, still
// as the decoder made them: converting them to bitmaps is the encoders' work, so
// the one decoding thread does nothing but decode. A frame counts against the
// queue's limits from the moment its room is reserved until its encoder is done
// with it, so memory stays within a count and a byte budget however many
// threads encode and however long the run.

#include "platform/decoder/video_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace batch {

struct FrameJob {
    size_t index = 0;  // in the run's order
    std::shared_ptr<const decoder::DecodedFrame> picture;
    size_t bytes = 0;  // what the frame counts against the budget
};

class FrameQueue {
public:
    // At least one frame is always let in, whatever its size.
    FrameQueue(size_t maxFrames, size_t maxBytes);

    // Waits for room for a frame of `bytes`.
    void reserve(size_t bytes);
    // Queues a job whose room was reserved.
    void push(FrameJob job);
    // Waits for a job; empty once the queue is closed and drained.
    std::optional<FrameJob> pop();
    // The encoder is done with a frame: its room is freed.
    void release(size_t bytes);

    // No more jobs will come; those queued are still handed out.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable work_;
    std::deque<FrameJob> jobs_;
    size_t held_ = 0;  // reserved, queued or being encoded
    size_t heldBytes_ = 0;
    const size_t maxFrames_;
    const size_t maxBytes_;
    bool closed_ = false;
};

}  // namespace batch
