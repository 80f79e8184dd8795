#pragma once

// The one graph of FFmpeg's filters that renders on the Vulkan device.
// Internal to the decoding core.

#include "platform/decoder/picture/filter_pipe.h"

#include <mutex>
#include <string>

namespace decoder {

// The device is made at the first picture, and it and the graph are kept to
// the end. Every thread's pictures go through the one graph, one after the
// other: the device has one queue, which Vulkan lets one thread use at a
// time, and Mesa's software driver spreads each picture over the cores
// itself; a graph a thread would cost a picture's textures each.
class VulkanPipe {
public:
    // False where the machine has no Mesa software Vulkan driver (lavapipe),
    // or as FilterPipe::run. Safe on any thread.
    static bool run(const AVFrame* in, const std::string& filters, AVFrame* out);

private:
    std::mutex lock_;
    FilterPipe pipe_;
    AVBufferRef* device_ = nullptr;
};

}  // namespace decoder
