#include "platform/decoder/read_ahead.h"

namespace decoder {

ReadAhead::ReadAhead(std::shared_ptr<VideoSource> source) : source_(std::move(source)), worker_([this] { run(); }) {}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

std::shared_ptr<const DibImage> ReadAhead::frame(int32_t n)
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    std::shared_ptr<const DibImage> image = source_->frame(n);
    if (n < INT32_MAX) {
        next_ = n + 1;
        busy_ = true;
        wake_.notify_one();
    }
    return image;
}

void ReadAhead::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return busy_ || stopping_; });
        if (stopping_) return;
        try {
            source_->frame(next_);  // kept by the source for the request to come
        } catch (...) {
            // The request itself will meet the same failure and report it.
        }
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace decoder
