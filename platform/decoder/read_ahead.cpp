#include "platform/decoder/read_ahead.h"

#include <algorithm>

namespace decoder {

ReadAhead::ReadAhead(std::shared_ptr<VideoSource> source, size_t cacheBytes, int aheadDecoders)
    : source_(std::move(source)), pictures_(cacheBytes)
{
    if (source_->framesIndependent()) ahead_ = std::make_unique<FramesAhead>(*source_, std::max(1, aheadDecoders));
    chunkCount_ = source_->framesHeld();
    keyframes_ = source_->keyframes();
    if (!ahead_) worker_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<const DibImage> ReadAhead::frame(int32_t n)
{
    // A position outside the file has no picture, nor any on the way to it: a
    // header may claim any length, a caller may ask for -1, and the way there
    // could be millions of frames that are not. Nothing here moves for it.
    if (n < 0 || n >= chunkCount_) return nullptr;
    std::unique_lock lock(mutex_);
    if (ahead_) return ahead_->frame(n, *source_);
    idle_.wait(lock, [this] { return !busy_; });
    const bool stepping = n == decodedUpTo_ || n == decodedUpTo_ + 1;
    if (!stepping) {
        if (std::shared_ptr<const DecodedFrame> kept = pictures_.find(n)) {
            auto image = std::make_shared<DibImage>();
            return kept->toDib(*image) ? image : nullptr;
        }
    }
    std::shared_ptr<const DibImage> image = stepping ? source_->frame(n) : decodeForwardTo(n);
    decodedUpTo_ = n;
    if (n < INT32_MAX) {
        next_ = n + 1;
        busy_ = true;
        wake_.notify_one();
    }
    return image;
}

// The source decodes forward from the keyframe before n (or from where it
// stands, when that is on the way), and every picture on the way is kept.
std::shared_ptr<const DibImage> ReadAhead::decodeForwardTo(int32_t n)
{
    int32_t from = keyframeAtOrBefore(n);
    if (decodedUpTo_ >= from && decodedUpTo_ < n) from = decodedUpTo_ + 1;
    // No more than the budget holds is worth keeping.
    const size_t room = pictures_.capacityFor(source_->info().width, source_->info().height);
    if (size_t(n - from) >= room) from = n - int32_t(room - 1);
    std::shared_ptr<const DecodedFrame> picture;
    for (int32_t i = from; i <= n; ++i) {
        picture = source_->decoded(i);
        keep(i, picture);
    }
    auto image = std::make_shared<DibImage>();
    return picture && picture->toDib(*image) ? image : nullptr;
}

int32_t ReadAhead::keyframeAtOrBefore(int32_t n) const
{
    auto it = std::upper_bound(keyframes_.begin(), keyframes_.end(), n);
    return it == keyframes_.begin() ? 0 : *(it - 1);
}

void ReadAhead::keep(int32_t n, std::shared_ptr<const DecodedFrame> picture)
{
    pictures_.put(n, std::move(picture));
    cachedBytes_ = pictures_.bytes();
}

void ReadAhead::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return busy_ || stopping_; });
        if (stopping_) return;
        try {
            source_->frame(next_);  // kept by the source for the request to come
            decodedUpTo_ = next_;
        } catch (...) {
            // The request itself will meet the same failure and report it.
        }
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace decoder
