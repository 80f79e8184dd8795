#pragma once

// 8-bit pictures into the bitmap layout through swscale. Internal to the
// decoding core.

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture/colour_decision.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/video_source.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <vector>

namespace decoder {

// Converts exactly as FFmpeg's command line does (`-pix_fmt rgb24`, its
// scaler's default flags) in the matrix and range the decision gives; an
// interlaced 4:2:0 picture field by field, as the command line's
// `scale=interl=1`. One per thread.
class ScalerConversion {
public:
    bool convert(const AVFrame* f, const ColourConversion& c, DibImage& image);
    // The same pixels, top to bottom, a band at a time (DecodedFrame::toRows).
    bool convertInBands(const AVFrame* f, const ColourConversion& c, const DecodedFrame::RowBand& take);

private:
    struct Setup {
        int width = 0, height = 0, format = -1;
        AVPixelFormat target = AV_PIX_FMT_NONE;
        bool operator==(const Setup&) const = default;
    };
    struct Colours {
        int matrix = -1, fullRange = -1;
        bool operator==(const Colours&) const = default;
    };
    // A scaler for pictures of one size and format, and the colours it was last set to.
    struct Scaler {
        SwsContextPtr sws;
        Setup setup;
        Colours colours;
    };

    bool prepare(Scaler& s, const Setup& setup, const AVFrame* f, const ColourConversion& c);
    bool scale(const AVFrame* f, const AVPixFmtDescriptor* pd, DibImage& image);
    bool scaleFields(const AVFrame* f, const ColourConversion& c, AVPixelFormat target, DibImage& image);

    Scaler whole_;
    Scaler field_;             // for the fields of interlaced pictures
    std::vector<uint8_t> band_;  // convertInBands' rows
    DibImage converted_;         // and its pictures converted whole
};

}  // namespace decoder
