#include "batch/frame_queue.h"

#include <cstring>

namespace batch {

void Picture::copy(const decoder::DibImage& dib)
{
    width = dib.width();
    height = dib.height();
    stride = dib.stride();
    bits.resize(stride * size_t(height));
    std::memcpy(bits.data(), dib.bits(), bits.size());
}

FrameQueue::FrameQueue(size_t maxFrames, size_t maxBytes) : maxFrames_(maxFrames ? maxFrames : 1), maxBytes_(maxBytes)
{
}

Picture FrameQueue::reserve(size_t bytes)
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ == 0 || (held_ < maxFrames_ && heldBytes_ + bytes <= maxBytes_); });
    ++held_;
    heldBytes_ += bytes;
    if (spare_.empty())
        return {};
    Picture picture = std::move(spare_.back());
    spare_.pop_back();
    return picture;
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

void FrameQueue::recycle(Picture picture)
{
    std::lock_guard lock(mutex_);
    --held_;
    heldBytes_ -= picture.bits.size();
    spare_.push_back(std::move(picture));
    room_.notify_one();
}

void FrameQueue::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    work_.notify_all();
}

}  // namespace batch
