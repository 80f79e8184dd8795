#pragma once

// Decoded pictures into the decoder's one picture format. Internal to the
// decoding core.

#include "platform/decoder/picture/colour_decision.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/picture/orientation.h"
#include "platform/decoder/picture/precise_conversion.h"
#include "platform/decoder/picture/scaler_conversion.h"
#include "platform/decoder/picture/tone_mapping.h"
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

// Converts decoded pictures into the bottom-up 24-bit layout in the colours
// decideColours gives them: 8-bit SDR pictures exactly as `ffmpeg -i x.avi
// -pix_fmt rgb24` converts them in those colours, deeper and wider-gamut ones
// through zimg, HDR ones tone-mapped. Each thread keeps its own converter, so
// conversions may run on several threads.
class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    bool convert(const AVFrame* f, const StreamColours& stream, DibImage& image);
    // The same pixels, top to bottom, a band at a time (DecodedFrame::toRows).
    bool convertInBands(const AVFrame* f, const StreamColours& stream, const DecodedFrame::RowBand& take);

private:
    bool convertWhole(const AVFrame* f, const ColourConversion& c, DibImage& image);

    ScalerConversion scaler_;
    // Made at the first picture that needs them.
    std::unique_ptr<PreciseConversion> precise_;
    std::unique_ptr<ToneMapping> toneMapping_;
    DibImage whole_;  // convertInBands' pictures converted whole
};

struct DecodedFrame::Data {
    FramePtr frame;                        // decoded, not yet converted
    std::shared_ptr<const DibImage> dib;   // or already in the bitmap layout
    std::vector<uint8_t> palette;          // the frame's palette where it is not the picture's own
    std::shared_ptr<const StreamColours> colours;  // what the stream says of its pictures' colours
    Orientation orientation;               // how the picture is turned once converted
};

}  // namespace decoder
