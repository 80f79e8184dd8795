#pragma once

// Decoded pictures into the decoder's one picture format. Internal to the
// decoding core.

#include "platform/decoder/dib.h"
#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/video_source.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>

namespace decoder {

bool frameTooLarge(int w, int h);

// Converts a decoded picture into the bottom-up 24-bit layout. Each caller
// keeps its own converter, so conversions may run on several threads.
bool convertFrame(const AVFrame* f, SwsContext*& sws, DibImage& image);

struct DecodedFrame::Data {
    FramePtr frame;                        // decoded, not yet converted
    std::shared_ptr<const DibImage> dib;   // or already in the bitmap layout
};

}  // namespace decoder
