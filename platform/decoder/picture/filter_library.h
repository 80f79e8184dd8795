#pragma once

// FFmpeg's filter library, loaded at run time. Internal to the decoding core.

#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <memory>

namespace decoder {

// The entry points of libavfilter that tone-mapping uses. The library pulls
// in libavformat and a hundred more libraries behind it, so it is loaded at
// the first picture that needs it, never by a program that shows SDR pictures
// alone. Loaded once, kept to the end; safe on any thread.
struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) parse = nullptr;
    decltype(&avfilter_graph_config) configure = nullptr;
    decltype(&avfilter_graph_get_filter) filterNamed = nullptr;
    decltype(&av_buffersrc_add_frame_flags) addFrame = nullptr;
    decltype(&av_buffersink_get_frame) takeFrame = nullptr;

    // Null when the library or one of its entry points is missing.
    static const FilterLibrary* loaded();
};

struct FilterGraphFree {
    void operator()(AVFilterGraph* g) const;
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;

}  // namespace decoder
