#pragma once

// What a video source does for one kind of container. Internal to the
// decoding core: VideoSource picks the implementation for the file it is given.

#include "platform/decoder/video_source.h"

namespace decoder {

class VideoSource::Impl {
public:
    virtual ~Impl() = default;

    StreamInfo info;
    std::shared_ptr<const MediaFile> file;

    virtual bool framesIndependent() const = 0;
    virtual int32_t framesHeld() const = 0;
    virtual bool keyframe(int32_t n) const = 0;
    virtual std::vector<int32_t> keyframes() const = 0;
    virtual double presentationSeconds(int32_t n) const = 0;
    virtual double timelineSeconds(int32_t n) const = 0;
    virtual std::shared_ptr<const DibImage> frame(int32_t n) = 0;
    virtual std::shared_ptr<const DecodedFrame> decoded(int32_t n) = 0;
    virtual size_t footprint() const = 0;
    virtual uint64_t chunksDecoded() const = 0;
};

}  // namespace decoder
