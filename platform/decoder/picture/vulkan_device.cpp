/*
 * Creates one FFmpeg Vulkan device on first use and returns that same pointer afterwards; a failed
 * attempt is kept as null and not retried.
 */
#include "platform/decoder/picture/vulkan_device.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

namespace decoder {

AVBufferRef* VulkanDevice::shared()
{
    static AVBufferRef* const device = [] {
        AVBufferRef* made = nullptr;
        return av_hwdevice_ctx_create(&made, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0) < 0 ? nullptr : made;
    }();
    return device;
}

std::mutex& VulkanDevice::lock()
{
    static std::mutex queue;
    return queue;
}

}  // namespace decoder
