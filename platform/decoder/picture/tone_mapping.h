#pragma once

// HDR pictures into the bitmap layout, tone-mapped to SDR BT.709. Internal to
// the decoding core.

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture/colour_decision.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/picture/filter_pipe.h"

#include <string>

namespace decoder {

// PQ and HLG pictures as a player shows them: FFmpeg's libplacebo filter on
// a Vulkan device, with the BT.2390 curve applied to the brightest component
// and out-of-gamut colours desaturated towards white, for a display of gamma
// 2.2 (the display players assume for HDR pictures shown in SDR). The peak
// comes from the picture's light-level or mastering metadata; none is
// measured, so that a still never depends on the pictures decoded before it.
//
// Where there is no Vulkan driver, or the filter refuses the picture, FFmpeg's
// documented way to SDR instead: zimg (zscale) takes the picture to linear
// light with SDR white at 203 cd/m², converts BT.2020's primaries to BT.709's,
// the tonemap filter maps the decided peak to SDR white, and zimg encodes the
// result as 8-bit RGB for gamma 2.2.
//
// One per thread; the pictures on the Vulkan device share one graph.
class ToneMapping {
public:
    bool convert(const AVFrame* f, const ColourConversion& c, DibImage& image);

    // The filters from the picture to its RGB, as FFmpeg's filter graph syntax
    // writes them: on the Vulkan device, and without it.
    static std::string playerFilters();
    static std::string filters(const ColourConversion& c);

private:
    bool convertAsPlayer(const AVFrame* f, const ColourConversion& c, DibImage& image);
    bool convertWithoutDevice(const AVFrame* f, const ColourConversion& c, DibImage& image);

    FilterPipe filters_;
    FramePtr in_{av_frame_alloc()}, out_{av_frame_alloc()};
};

}  // namespace decoder
