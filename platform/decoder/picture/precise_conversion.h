#pragma once

// Pictures into the bitmap layout through zimg. Internal to the decoding core.

#include "platform/decoder/picture/colour_decision.h"
#include "platform/decoder/picture/dib.h"

#include <zimg.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

namespace decoder {

// Converts what the scaler would cut short: samples deeper than 8 bits,
// matrices it has no coefficients for, primaries other than BT.709's and
// BT.601's (adapted to BT.709's). zimg works in floating point from the
// samples to the 8-bit output and rounds once, at the end: no dither, which
// JPEG's compression would only spend its bits on. Chroma is interpolated
// bilinearly from where the decision sites it, each field apart in an
// interlaced picture. The same conversion as FFmpeg's zscale filter with its
// defaults. One per thread.
class PreciseConversion {
public:
    PreciseConversion();
    ~PreciseConversion();
    bool convert(const AVFrame* f, const ColourConversion& c, DibImage& image);

private:
    struct GraphFree {
        void operator()(zimg_filter_graph* g) const { zimg_filter_graph_free(g); }
    };
    using GraphPtr = std::unique_ptr<zimg_filter_graph, GraphFree>;
    // A buffer whose start is aligned as zimg wants its planes.
    struct AlignedBuffer {
        std::vector<uint8_t> bytes;
        uint8_t* resize(size_t size);
    };
    struct Graph {
        GraphPtr graph;
        std::vector<uint8_t> key;  // the formats it was built for
    };

    bool prepare(Graph& g, const zimg_image_format& in, const zimg_image_format& out);
    bool convertField(const AVFrame* f, const ColourConversion& c, int field, DibImage& image);

    Graph graphs_[3];  // a whole picture, its top field, its bottom field
    AlignedBuffer tmp_, rgb_, copy_;
};

}  // namespace decoder
