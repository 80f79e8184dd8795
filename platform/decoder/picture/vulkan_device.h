#pragma once

// The Vulkan device that FFmpeg's libplacebo filter renders on. Internal to
// the decoding core.

#include <mutex>

struct AVBufferRef;

namespace decoder {

// Made at the first call, kept to the end; null when the machine has no
// Vulkan driver (Mesa's software one, lavapipe, is enough). The device has
// one queue, which Vulkan lets only one thread use at a time: every graph
// that uploads to it runs its pictures under `lock()`.
struct VulkanDevice {
    static AVBufferRef* shared();
    static std::mutex& lock();
};

}  // namespace decoder
