#pragma once

// What a video source does for one kind of container. Internal to the
// decoding core: VideoSource picks the implementation for the file it is given.

#include "platform/decoder/picture/colour_decision.h"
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

    // What the stream says of its pictures' colours. Replaced, never changed
    // in place: a decoded picture handed out keeps the colours it came with.
    std::shared_ptr<const StreamColours> colours = std::make_shared<const StreamColours>();
    void setContainerColours(const ColourTags& tags)
    {
        StreamColours stream = *colours;
        stream.container = tags;
        colours = std::make_shared<const StreamColours>(stream);
        forgetPictures();
    }

protected:
    // The codec's own word on colours, once the source knows its codec.
    void setCodec(const char* name)
    {
        StreamColours stream = codecColours(name);
        stream.container = colours->container;
        colours = std::make_shared<const StreamColours>(stream);
    }
    // Drops the pictures it holds converted in the colours before.
    virtual void forgetPictures() = 0;
};

}  // namespace decoder
