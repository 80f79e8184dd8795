#pragma once

// Decoded pictures into the decoder's one picture format. Internal to the
// decoding core.

#include "platform/decoder/picture/dib.h"
#include "platform/decoder/picture/orientation.h"
#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/placement/palette_timeline.h"
#include "platform/decoder/video_source.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <vector>

namespace decoder {

bool frameTooLarge(int w, int h);

// A palette as FFmpeg lays one out (AVPALETTE_SIZE bytes at `into`):
// native-endian 0xAARRGGBB entries, opaque.
void ToFfmpegPalette(const Palette& palette, uint8_t* into);

// A picture of palette indices, shown with another palette than the one it
// was decoded with: a copy that refers to the same pixels and to `palette`
// (in FFmpeg's layout), which must outlive it; a plain copy of a picture
// without a palette. Null when no copy can be made.
FramePtr WithPalette(const AVFrame* picture, const uint8_t* palette);

// Converts decoded pictures into the bottom-up 24-bit layout exactly as
// `ffmpeg -i x.avi -pix_fmt rgb24` does: its scaler's default flags, and the
// colour matrix and range that each picture says it has. Each thread keeps its
// own converter, so conversions may run on several threads.
class PictureConverter {
public:
    bool convert(const AVFrame* f, DibImage& image);
    // The same pixels, top to bottom, a band at a time (DecodedFrame::toRows).
    bool convertInBands(const AVFrame* f, const DecodedFrame::RowBand& take);

private:
    bool prepare(const AVFrame* f, AVPixelFormat target);
    bool scale(const AVFrame* f, const AVPixFmtDescriptor* pd, DibImage& image);

    struct Setup {
        int width = 0, height = 0, format = -1;
        AVPixelFormat target = AV_PIX_FMT_NONE;
        bool operator==(const Setup&) const = default;
    };

    SwsContextPtr sws_;
    std::vector<uint8_t> band_;         // convertInBands' rows
    DibImage whole_;                    // and its pictures converted whole
    Setup setup_;                       // what sws_ was made for
    int colorspace_ = -1, range_ = -1;  // and the colours it was last set up for
};

struct DecodedFrame::Data {
    FramePtr frame;                        // decoded, not yet converted
    std::shared_ptr<const DibImage> dib;   // or already in the bitmap layout
    std::vector<uint8_t> palette;          // the frame's palette where it is not the picture's own
    Orientation orientation;               // how the picture is turned once converted
};

}  // namespace decoder
