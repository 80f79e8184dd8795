#pragma once

// Owning handles for the FFmpeg objects the decoder uses. Internal to the
// decoding core: no FFmpeg type appears in its public headers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>

namespace decoder {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

struct SwsContextFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;

// Some decoders copy a stream's colour tags unchecked, so a damaged header can
// leave a number in an enum field of a picture that names none of the enum's
// values; reading it as the enum is undefined, so it is read as the int it is
// stored as.
template <typename Enum>
int storedValue(const Enum& field)
{
    static_assert(sizeof(Enum) == sizeof(int));
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

}  // namespace decoder
