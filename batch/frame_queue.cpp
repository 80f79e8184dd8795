/*
 * Budgets frames across threads: reserve blocks on room_ until release makes space, while pop
 * blocks on work_ until push or close.
 */
#include "batch/frame_queue.h"

namespace batch {

FrameQueue::FrameQueue(size_t maxFrames, size_t maxBytes) : maxFrames_(maxFrames ? maxFrames : 1), maxBytes_(maxBytes)
{
}

void FrameQueue::reserve(size_t bytes)
{
    std::unique_lock lock(mutex_);
    // A frame larger than maxBytes_ enters once held_ is 0; without that case it would wait
    // forever.
    room_.wait(lock, [&] { return held_ == 0 || (held_ < maxFrames_ && heldBytes_ + bytes <= maxBytes_); });
    ++held_;
    heldBytes_ += bytes;
}

void FrameQueue::push(FrameJob job)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    work_.notify_one();
}

std::optional<FrameJob> FrameQueue::pop()
{
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty())
        return std::nullopt;
    FrameJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void FrameQueue::release(size_t bytes)
{
    std::lock_guard lock(mutex_);
    --held_;
    // Must be the amount passed to reserve, or the unsigned total drifts and can wrap.
    heldBytes_ -= bytes;
    room_.notify_one();
}

void FrameQueue::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    work_.notify_all();
}

}  // namespace batch
