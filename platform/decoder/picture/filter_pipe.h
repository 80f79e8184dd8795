#pragma once

// One picture at a time through a graph of FFmpeg's filters. Internal to the
// decoding core.

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture/filter_library.h"

#include <string>

namespace decoder {

// Keeps its graph while the pictures' size and format and the filters stay
// the same. Not shared between threads.
class FilterPipe {
public:
    // `filters` in FFmpeg's filter graph syntax; `device`, when given, is the
    // hardware device the graph's filters upload to. False when the graph
    // cannot be made or refuses the picture; `out` then holds nothing.
    bool run(const AVFrame* in, const std::string& filters, AVBufferRef* device, AVFrame* out);

private:
    bool prepare(const AVFrame* in, const std::string& filters, AVBufferRef* device);

    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::string setup_;    // the picture's size and format and the filters the graph was made for
    std::string refused_;  // the last such set-up that could not be made: not tried again for every picture
};

}  // namespace decoder
