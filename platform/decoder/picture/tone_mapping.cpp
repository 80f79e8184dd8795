#include "platform/decoder/picture/tone_mapping.h"

#include <cstdio>

namespace decoder {
namespace {

// The tone-mapping curve: linear up to a knee, then rolled off smoothly
// towards the peak, so that what lies within SDR's range keeps its light.
constexpr const char* kOperator = "mobius";
// Highlights brighter than half SDR white are desaturated towards white, as
// players' tone-mapping does: a saturated colour cannot be bright in SDR.
constexpr double kDesaturation = 0.5;

std::string sourceOf(const AVFrame* f)
{
    return "buffer@in=video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
           ":pix_fmt=" + std::to_string(f->format) + ":time_base=1/1:pixel_aspect=1/1";
}

}  // namespace

std::string ToneMapping::filters(const ColourConversion& c)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "zscale=min=%d:rin=%d:cin=%d:pin=%d:tin=%d:t=linear:npl=%g,format=gbrpf32le,"
                  "zscale=p=709,tonemap=tonemap=%s:desat=%g:peak=%.6f,"
                  "zscale=pin=709:tin=linear:t=bt470m:r=full,format=gbrp",
                  c.matrix.value, int(c.fullRange.value), c.chromaLocation.value, c.primaries.value,
                  c.transfer.value, kSdrWhite, kOperator, kDesaturation, c.peak / kSdrWhite);
    return text;
}

bool ToneMapping::prepare(const AVFrame* f, const ColourConversion& c)
{
    const std::string source = sourceOf(f);
    const std::string setup = source + "," + filters(c) + ",buffersink@out";
    if (graph_ && setup == setup_) return true;
    graph_.reset();
    setup_.clear();
    const FilterLibrary* library = FilterLibrary::loaded();
    if (!library) return false;
    FilterGraphPtr graph(library->graphAlloc());
    if (!graph) return false;
    graph->nb_threads = 1;  // pictures are converted on as many threads as the caller has
    if (library->parse(graph.get(), setup.c_str(), nullptr, nullptr, nullptr) < 0 ||
        library->configure(graph.get(), nullptr) < 0)
        return false;
    source_ = library->filterNamed(graph.get(), "buffer@in");
    sink_ = library->filterNamed(graph.get(), "buffersink@out");
    if (!source_ || !sink_) return false;
    graph_ = std::move(graph);
    setup_ = setup;
    return true;
}

bool ToneMapping::convert(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    if (!out_ || !prepare(f, c)) return false;
    const FilterLibrary* library = FilterLibrary::loaded();
    av_frame_unref(out_.get());
    // The source takes a reference of its own; the picture is not changed.
    if (library->addFrame(source_, const_cast<AVFrame*>(f), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        library->takeFrame(sink_, out_.get()) < 0) {
        graph_.reset();  // what it holds is of no use to the next picture
        return false;
    }
    const AVFrame* rgb = out_.get();
    if (rgb->format != AV_PIX_FMT_GBRP || rgb->width != f->width || rgb->height != f->height) return false;
    image.reset(f->width, f->height);
    for (int y = 0; y < f->height; ++y) {
        const uint8_t* g = rgb->data[0] + ptrdiff_t(rgb->linesize[0]) * y;
        const uint8_t* b = rgb->data[1] + ptrdiff_t(rgb->linesize[1]) * y;
        const uint8_t* r = rgb->data[2] + ptrdiff_t(rgb->linesize[2]) * y;
        uint8_t* row = image.topRow(y);
        for (int x = 0; x < f->width; ++x) {
            row[3 * x] = b[x];
            row[3 * x + 1] = g[x];
            row[3 * x + 2] = r[x];
        }
    }
    av_frame_unref(out_.get());
    return true;
}

}  // namespace decoder
