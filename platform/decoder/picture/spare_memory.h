#pragma once

// Memory the picture buffers of closed decoders leave, kept for the decoders
// opened after them. Internal to the decoding core.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace decoder {

// Blocks of av_malloc'ed memory no decoder holds, found again by size: a few
// sessions' pictures at most, the oldest let go of first. It keeps them only
// while a decoder is open, so a program (or a library unloaded) that has
// closed its videos holds none of it.
//
// Threads: safe on any thread. Never destroyed: pictures may be released
// while the process exits.
class SpareMemory {
public:
    static SpareMemory& instance();

    // Around the life of each decoder that may give memory back.
    void opened();
    void closed();

    // A block of `size` bytes, as it was left, or fresh from av_malloc; null
    // when there is no memory.
    uint8_t* take(size_t size);
    // The block becomes spare, or is freed when no decoder is open or there is
    // more than the cache keeps.
    void give(uint8_t* data, size_t size);

private:
    struct Block {
        uint8_t* data;
        size_t size;
    };
    SpareMemory() = default;

    std::mutex mutex_;
    std::vector<Block> blocks_;  // the most recently given back last
    size_t bytes_ = 0;
    int decoders_ = 0;
};

}  // namespace decoder
