#include "platform/decoder/frames_ahead.h"

#include "platform/decoder/picture_cache.h"

#include <algorithm>

namespace decoder {

FramesAhead::FramesAhead(const VideoSource& like, int decoders, size_t maxBytes)
    : frameCount_(like.info().frameCount), maxBytes_(maxBytes)
{
    const int threads = std::max(1, decoders);
    const size_t perFrame = PictureCache::bytesOf(like.info().width, like.info().height);
    depth_ = std::clamp<size_t>(maxBytes / perFrame, 1, 2 * size_t(threads));
    for (int i = 0; i < threads; ++i) decoders_.emplace_back([this, file = like.file()] { run(file); });
}

FramesAhead::~FramesAhead()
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
    const bool onward = n == last_ + 1;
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
    const bool full = held_ >= maxBytes_;
    forget(ahead_.begin(), ahead_.upper_bound(n));
    forget(ahead_.upper_bound(int32_t(std::min<int64_t>(int64_t(n) + int64_t(count), INT32_MAX))), ahead_.end());
    // A decoder for each frame asked for; one at least when the budget held them all back.
    const size_t wake = std::max<size_t>(askAfter(n, count), full && held_ < maxBytes_ ? 1 : 0);
    lock.unlock();
    for (size_t i = 0; i < wake; ++i) work_.notify_one();
    return decodeHere ? own.frame(n) : picture;
}

void FramesAhead::forget(std::map<int32_t, Ahead>::iterator from, std::map<int32_t, Ahead>::iterator to)
{
    for (auto it = from; it != to; ++it)
        if (it->second.picture) held_ -= it->second.picture->packedSize();
    ahead_.erase(from, to);
}

size_t FramesAhead::askAfter(int32_t n, size_t count)
{
    size_t asked = 0;
    for (int64_t k = int64_t(n) + 1; k <= int64_t(n) + int64_t(count) && k < frameCount_; ++k)
        if (ahead_.emplace(int32_t(k), Ahead{asked_ + 1}).second) {
            ++asked_;
            ++asked;
        }
    return asked;
}

// A frame waits for a decoder while the decoded ones fit in the budget; the
// first one always may.
bool FramesAhead::workWaiting() const
{
    if (held_ >= maxBytes_) return false;
    return std::any_of(ahead_.begin(), ahead_.end(), [](const auto& a) { return !a.second.taken; });
}

void FramesAhead::run(const std::shared_ptr<const AviFile>& file)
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
        it->second.done = true;
        it->second.decoded = decoded;
        it->second.picture = std::move(picture);
        if (it->second.picture) held_ += it->second.picture->packedSize();
        done_.notify_all();
    }
}

}  // namespace decoder
