/*
 * Folds data into a 64-bit state eight bytes at a time; value() then mixes in the total length
 * without changing the state.
 */
#include "platform/decoder/placement/content_hash.h"

#include <cstring>

namespace decoder {
namespace {

constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdull;

uint64_t mix(uint64_t h, uint64_t word)
{
    h ^= word * 0xc4ceb9fe1a85ec53ull;
    h = (h << 27) | (h >> 37);
    return h * kMultiplier + 0x52dce729;
}

}  // namespace

void ContentHash::add(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    length_ += size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        state_ = mix(state_, word);
    }
    // At most 7 bytes remain, so their count goes into the top byte. Each call ends its own tail:
    // adding 3 bytes, then 5, mixes two words, not one.
    if (i < size) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, size - i);
        state_ = mix(state_, word ^ (uint64_t(size - i) << 56));
    }
}

uint64_t ContentHash::value() const
{
    uint64_t h = mix(state_, length_);
    h ^= h >> 33;
    h *= kMultiplier;
    h ^= h >> 33;
    return h;
}

}  // namespace decoder
