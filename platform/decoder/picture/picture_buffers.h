#pragma once

// Picture buffers for a decoder, laid out and zeroed as FFmpeg's own
// get_buffer2 gives them, from memory that outlives the decoder. Every
// session opens a decoder of its own, and FFmpeg's pool is the decoder's:
// each session's pictures would be fresh memory the system maps and clears
// anew, for every seek. Internal to the decoding core.

#include "platform/decoder/ffmpeg_util.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace decoder {

// One decoder's pools: a buffer is zeroed when its pool first takes it and
// reused as it stands after that, as in FFmpeg's pool, so nothing a decoder
// leaves undrawn differs from what FFmpeg's pool would show there. Memory a
// pool lets go of becomes SpareMemory, for the next decoder.
//
// Ownership and threads: the decoder's AVCodecContext points at it through
// `opaque` and must be freed before it; pictures may outlive both. get() runs
// where FFmpeg calls get_buffer2 (FFmpeg serialises those calls for one
// decoder); buffers are released on any thread.
class PictureBuffers {
public:
    PictureBuffers();
    ~PictureBuffers();
    PictureBuffers(const PictureBuffers&) = delete;
    PictureBuffers& operator=(const PictureBuffers&) = delete;

    // Makes the decoder of `c` take its pictures from `buffers` where FFmpeg
    // lets it (decoders with AV_CODEC_CAP_DR1), each filled black first for a
    // decoder that leaves what it cannot decode of a damaged picture as the
    // buffer held it, so that a picture never depends on the pictures decoded
    // before it. Before avcodec_open2.
    static void use(AVCodecContext* c, const AVCodec* codec, PictureBuffers* buffers);

    // A get_buffer2 for a context set up by use(); FFmpeg's default for
    // any other context, and for anything but a plain picture of a layout
    // FFmpeg would pool.
    static int get(AVCodecContext* c, AVFrame* f, int flags);

private:
    bool fits(const AVFrame* f) const;
    bool lay(AVCodecContext* c, const AVFrame* f);
    void release();

    int format_ = -1;
    int width_ = 0, height_ = 0;
    int linesize_[4] = {};
    AVBufferPool* pools_[4] = {};
};

}  // namespace decoder
