/*
 * Resolves libavfilter's functions at run time into one all-or-nothing table of pointers. The
 * first call of loaded() runs load(); later calls answer from the same static table, a failed load
 * included. FilterGraphFree returns a graph through that same table.
 */
#include "platform/decoder/picture/filter_library.h"

#include <dlfcn.h>

#include <string>

namespace decoder {
namespace {

template <typename Function>
bool bind(void* handle, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(handle, name));
    return into != nullptr;
}

FilterLibrary load()
{
    FilterLibrary f;
    // The major version comes from the headers compiled against, so the pointer types and the
    // AVFilterGraph layout match the library opened.
    const std::string name = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {};
    const bool all = bind(handle, "avfilter_graph_alloc", f.graphAlloc) &&
                     bind(handle, "avfilter_graph_free", f.graphFree) &&
                     bind(handle, "avfilter_graph_parse_ptr", f.parse) &&
                     bind(handle, "avfilter_graph_config", f.configure) &&
                     bind(handle, "avfilter_graph_get_filter", f.filterNamed) &&
                     bind(handle, "av_buffersrc_add_frame_flags", f.addFrame) &&
                     bind(handle, "av_buffersink_get_frame", f.takeFrame);
    // A partly filled table is thrown away, which lets loaded() judge the whole by graphAlloc
    // alone.
    return all ? f : FilterLibrary{};
}

}  // namespace

const FilterLibrary* FilterLibrary::loaded()
{
    static const FilterLibrary library = load();
    return library.graphAlloc ? &library : nullptr;
}

void FilterGraphFree::operator()(AVFilterGraph* g) const
{
    if (const FilterLibrary* library = FilterLibrary::loaded()) library->graphFree(&g);
}

}  // namespace decoder
