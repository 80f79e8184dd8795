#pragma once

#include "platform/decoder/frames_ahead.h"
#include "platform/decoder/picture/picture_cache.h"
#include "platform/decoder/video_source.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace decoder {

// A video source for a caller that moves about a file as a user does. Stepping
// forward, the frame after the one just asked for is decoded in the background,
// so that it is ready while the caller works with the one before. Any other
// move decodes forward from the keyframe before the frame asked for and keeps
// the pictures on the way, up to a budget of memory, so that stepping backward
// from there costs no decoding. Where every frame decodes on its own,
// decoders of their own go ahead of a caller stepping forward instead
// (FramesAhead).
class ReadAhead {
public:
    static constexpr size_t kDefaultCacheBytes = size_t(256) << 20;

    // aheadDecoders (one at least) go ahead where frames decode on their own.
    explicit ReadAhead(std::shared_ptr<VideoSource> source, size_t cacheBytes = kDefaultCacheBytes,
                       int aheadDecoders = 1);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    const VideoSource& source() const { return *source_; }

    // As VideoSource::frame.
    std::shared_ptr<const DibImage> frame(int32_t n);

    // The memory the kept pictures take; safe on any thread.
    size_t footprint() const { return cachedBytes_.load(); }
    // The memory the frames decoded ahead take; safe on any thread.
    size_t aheadFootprint() const { return ahead_ ? ahead_->footprint() : 0; }

private:
    void run();
    std::shared_ptr<const DibImage> decodeForwardTo(int32_t n);
    int32_t keyframeAtOrBefore(int32_t n) const;
    void keep(int32_t n, std::shared_ptr<const DecodedFrame> picture);

    std::shared_ptr<VideoSource> source_;
    std::unique_ptr<FramesAhead> ahead_;  // only where frames decode on their own
    std::vector<int32_t> keyframes_;  // positions a decode may start from, ascending
    int32_t chunkCount_ = 0;          // the frames the file holds, at most
    PictureCache pictures_;
    std::atomic<size_t> cachedBytes_{0};
    int32_t decodedUpTo_ = -1;  // the frame the source decoded last, -1 when none

    std::mutex mutex_;  // held whenever the source decodes, and over everything above
    std::condition_variable wake_, idle_;
    int32_t next_ = -1;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;  // only where frames need those before them
};

}  // namespace decoder
