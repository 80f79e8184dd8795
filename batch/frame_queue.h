#pragma once

// Frames on their way from the decoding thread to the encoding threads. Each
// frame is copied out of the decoder into a buffer of the queue's own, so the
// decoder keeps writing into the same warm picture and the buffers go round
// instead of being allocated afresh. A frame counts against the queue's limits
// from the moment its buffer is reserved until its encoder gives it back, so
// memory stays within a count and a byte budget however many threads encode and
// however long the run.

#include "platform/decoder/dib.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// 24-bit BGR rows bottom-up, as the decoder lays them out.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bits;

    void copy(const decoder::DibImage& dib);
    const uint8_t* topRow() const { return bits.data() + stride * size_t(height > 0 ? height - 1 : 0); }
};

struct FrameJob {
    size_t index = 0;  // in the run's order
    std::string path;
    Picture picture;
};

class FrameQueue {
public:
    // At least one frame is always let in, whatever its size.
    FrameQueue(size_t maxFrames, size_t maxBytes);

    // Waits for room for a frame of `bytes` and hands out a buffer for it.
    Picture reserve(size_t bytes);
    // Queues a job whose picture came from reserve.
    void push(FrameJob job);
    // Waits for a job; empty once the queue is closed and drained.
    std::optional<FrameJob> pop();
    // The encoder is done with a picture: its room is freed, its buffer reused.
    void recycle(Picture picture);

    // No more jobs will come; those queued are still handed out.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable work_;
    std::deque<FrameJob> jobs_;
    std::vector<Picture> spare_;
    size_t held_ = 0;  // reserved, queued or being encoded
    size_t heldBytes_ = 0;
    const size_t maxFrames_;
    const size_t maxBytes_;
    bool closed_ = false;
};

}  // namespace batch
