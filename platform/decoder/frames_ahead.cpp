#include "platform/decoder/frames_ahead.h"

#include <algorithm>

namespace decoder {

FramesAhead::FramesAhead(const VideoSource& like, int decoders, size_t maxBytes)
    : frameCount_(like.info().frameCount), maxBytes_(maxBytes)
{
    const int threads = std::max(1, decoders);
    // A frame as the stream format claims it, in the bitmap layout; no frame
    // larger than a decoder gives counts (a header may claim anything).
    const size_t width = size_t(std::clamp(like.info().width, 1, kMaxFrameSide));
    const size_t height = size_t(std::clamp(like.info().height, 1, kMaxFrameSide));
    perFrame_ = sizeof(BitmapInfoHeader) + ((width * 3 + 3) & ~size_t(3)) * height;
    depth_ = std::clamp<size_t>(maxBytes / perFrame_, 1, 2 * size_t(threads));
    try {
        for (int i = 0; i < threads; ++i) decoders_.emplace_back([this, file = like.file()] { run(file); });
    } catch (...) {
        stop();  // no thread may outlive a construction that failed
        throw;
    }
}

FramesAhead::~FramesAhead()
{
    stop();
}

void FramesAhead::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : decoders_) t.join();
}

size_t FramesAhead::footprint()
{
    std::lock_guard lock(mutex_);
    return held_;
}

std::shared_ptr<const DibImage> FramesAhead::frame(int32_t n, VideoSource& own)
{
    std::unique_lock lock(mutex_);
    const bool onward = int64_t(n) == int64_t(last_) + 1;
    last_ = n;
    std::shared_ptr<const DibImage> picture;
    bool decodeHere = true;
    auto it = ahead_.find(n);
    if (it != ahead_.end() && it->second.taken) {
        // Only this call takes frames out, so the entry stays while it waits.
        Ahead& coming = it->second;
        done_.wait(lock, [&] { return coming.done; });
        if (coming.decoded) {
            picture = coming.picture;
            decodeHere = false;
        }
    }
    // What lies behind n, or too far beyond it, is no longer wanted.
    const size_t count = onward ? depth_ : 1;
    const bool full = held_ > 0 && held_ + perFrame_ > maxBytes_;
    forget(ahead_.begin(), ahead_.upper_bound(n));
    forget(ahead_.upper_bound(int32_t(std::min<int64_t>(int64_t(n) + int64_t(count), INT32_MAX))), ahead_.end());
    // A decoder for each frame asked for; one at least when the budget held them all back.
    const bool roomNow = held_ == 0 || held_ + perFrame_ <= maxBytes_;
    const size_t wake = std::max<size_t>(askAfter(n, count), full && roomNow ? 1 : 0);
    lock.unlock();
    for (size_t i = 0; i < wake; ++i) work_.notify_one();
    return decodeHere ? own.frame(n) : picture;
}

void FramesAhead::forget(std::map<int32_t, Ahead>::iterator from, std::map<int32_t, Ahead>::iterator to)
{
    for (auto it = from; it != to; ++it) held_ -= it->second.bytes;
    ahead_.erase(from, to);
}

size_t FramesAhead::askAfter(int32_t n, size_t count)
{
    size_t asked = 0;
    for (int64_t k = int64_t(n) + 1; k <= int64_t(n) + int64_t(count) && k < frameCount_; ++k) {
        Ahead wanted;
        wanted.id = asked_ + 1;
        if (!ahead_.emplace(int32_t(k), std::move(wanted)).second) continue;
        ++asked_;
        ++asked;
    }
    return asked;
}

// A frame waits for a decoder while it fits in the budget beside those decoded
// and on their way; when there are none, it always may.
bool FramesAhead::workWaiting() const
{
    if (held_ > 0 && held_ + perFrame_ > maxBytes_) return false;
    return std::any_of(ahead_.begin(), ahead_.end(), [](const auto& a) { return !a.second.taken; });
}

void FramesAhead::run(const std::shared_ptr<const MediaFile>& file)
{
    std::unique_ptr<VideoSource> source;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || workWaiting(); });
        if (stopping_) return;
        auto it = std::find_if(ahead_.begin(), ahead_.end(), [](const auto& a) { return !a.second.taken; });
        const int32_t n = it->first;
        const uint64_t id = it->second.id;
        it->second.taken = true;
        it->second.bytes = perFrame_;
        held_ += perFrame_;
        lock.unlock();
        std::shared_ptr<const DibImage> picture;
        bool decoded = true;
        try {
            if (!source) source = std::make_unique<VideoSource>(file, 1);
            picture = source->frame(n);
        } catch (...) {
            decoded = false;  // the caller decodes it and meets the failure there
        }
        lock.lock();
        it = ahead_.find(n);
        if (it == ahead_.end() || it->second.id != id) continue;  // no longer wanted
        Ahead& done = it->second;
        done.done = true;
        done.decoded = decoded;
        done.picture = std::move(picture);
        held_ -= done.bytes;
        done.bytes = done.picture ? done.picture->packedSize() : 0;
        held_ += done.bytes;
        done_.notify_all();
    }
}

}  // namespace decoder
