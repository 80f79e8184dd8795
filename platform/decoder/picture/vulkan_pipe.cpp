#include "platform/decoder/picture/vulkan_pipe.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace decoder {
namespace {

// Mesa's software renderer, never a graphics card's: a still's bytes must not
// depend on the machine that makes it (the shards of one run are written on
// many), and a card's arithmetic differs from the renderer's.
constexpr const char* kDevice = "llvmpipe";

}  // namespace

bool VulkanPipe::run(const AVFrame* in, const std::string& filters, AVFrame* out)
{
    // Never freed: threads may convert pictures while the program exits.
    static VulkanPipe* const shared = [] {
        auto* made = new VulkanPipe;
        if (av_hwdevice_ctx_create(&made->device_, AV_HWDEVICE_TYPE_VULKAN, kDevice, nullptr, 0) < 0)
            made->device_ = nullptr;
        return made;
    }();
    if (!shared->device_) return false;
    const std::lock_guard one(shared->lock_);
    return shared->pipe_.run(in, filters, shared->device_, out);
}

}  // namespace decoder
