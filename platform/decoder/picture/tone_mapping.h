#pragma once

// HDR pictures into the bitmap layout, tone-mapped to SDR BT.709. Internal to
// the decoding core.

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture/colour_decision.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/picture/filter_library.h"

#include <string>

namespace decoder {

// PQ and HLG pictures through FFmpeg's filters, as its documentation gives
// the way to SDR: zimg (zscale) takes the picture to linear light with SDR
// white at 203 cd/m², converts BT.2020's primaries to BT.709's, the tonemap
// filter maps the picture's peak to SDR white, and zimg encodes the result
// as 8-bit RGB for a display of gamma 2.2, the display players assume for
// HDR pictures shown in SDR. One per thread; the graph is kept while
// pictures and their colours stay the same.
class ToneMapping {
public:
    bool convert(const AVFrame* f, const ColourConversion& c, DibImage& image);

    // The filters between the picture and the RGB output, as FFmpeg's filter
    // graph syntax writes them.
    static std::string filters(const ColourConversion& c);

private:
    bool prepare(const AVFrame* f, const ColourConversion& c);

    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::string setup_;  // the picture's size and format and the filters the graph was made for
    FramePtr out_{av_frame_alloc()};
};

}  // namespace decoder
