#pragma once

// Start codes (00 00 01) of MPEG-style bitstreams. Internal to the decoding core.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace decoder {

constexpr size_t kNoStartCode = size_t(-1);

// The offset of the next 00 00 01 at or after `from`, or kNoStartCode.
inline size_t findStartCode(const uint8_t* data, size_t size, size_t from)
{
    while (from + 3 <= size) {
        const void* zero = std::memchr(data + from, 0, size - from - 2);
        if (!zero) return kNoStartCode;
        size_t i = size_t(static_cast<const uint8_t*>(zero) - data);
        if (data[i + 1] == 0 && data[i + 2] == 1) return i;
        from = i + 1;
    }
    return kNoStartCode;
}

// Reads the chunk of one rank (its data as stored, or its first
// kMostHeaderBytes; empty when it cannot be read).
using ChunkData = std::function<void(int32_t rank, std::vector<uint8_t>& into)>;

// How much of a chunk the readers of stream headers look at: headers come
// first, and what a packed MPEG-4 chunk carries after its picture is near too.
constexpr size_t kMostHeaderBytes = size_t(1) << 20;

}  // namespace decoder
