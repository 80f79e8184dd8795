#include "platform/decoder/picture/filter_pipe.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace decoder {
namespace {

std::string sourceOf(const AVFrame* f)
{
    return "buffer@in=video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
           ":pix_fmt=" + std::to_string(f->format) + ":time_base=1/1:pixel_aspect=1/1";
}

// As FFmpeg's command line hands its filter device to every filter: those
// that upload take it, the rest ignore it.
bool giveDevice(AVFilterGraph* graph, AVBufferRef* device)
{
    for (unsigned i = 0; device && i < graph->nb_filters; ++i) {
        graph->filters[i]->hw_device_ctx = av_buffer_ref(device);
        if (!graph->filters[i]->hw_device_ctx) return false;
    }
    return true;
}

}  // namespace

bool FilterPipe::prepare(const AVFrame* in, const std::string& filters, AVBufferRef* device)
{
    const std::string setup = sourceOf(in) + "," + filters + ",buffersink@out";
    if (graph_ && setup == setup_) return true;
    if (setup == refused_) return false;
    graph_.reset();
    setup_.clear();
    const FilterLibrary* library = FilterLibrary::loaded();
    if (!library) return false;
    FilterGraphPtr graph(library->graphAlloc());
    if (!graph) return false;
    graph->nb_threads = 1;  // pictures are converted on as many threads as the caller has
    if (library->parse(graph.get(), setup.c_str(), nullptr, nullptr, nullptr) < 0 ||
        !giveDevice(graph.get(), device) || library->configure(graph.get(), nullptr) < 0) {
        refused_ = setup;
        return false;
    }
    source_ = library->filterNamed(graph.get(), "buffer@in");
    sink_ = library->filterNamed(graph.get(), "buffersink@out");
    if (!source_ || !sink_) return false;
    graph_ = std::move(graph);
    setup_ = setup;
    return true;
}

bool FilterPipe::run(const AVFrame* in, const std::string& filters, AVBufferRef* device, AVFrame* out)
{
    av_frame_unref(out);
    if (!prepare(in, filters, device)) return false;
    const FilterLibrary* library = FilterLibrary::loaded();
    // The source takes a reference of its own; the picture is not changed.
    if (library->addFrame(source_, const_cast<AVFrame*>(in), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        library->takeFrame(sink_, out) < 0) {
        graph_.reset();  // what it holds is of no use to the next picture
        av_frame_unref(out);
        return false;
    }
    if (out->width == in->width && out->height == in->height) return true;
    av_frame_unref(out);
    return false;
}

}  // namespace decoder
