#pragma once

// A fast 64-bit hash of bytes, for telling pictures and stored indexes apart
// from their copies; not for anything an attacker may choose to collide.
// Internal to the decoding core.

#include <cstddef>
#include <cstdint>

namespace decoder {

class ContentHash {
public:
    explicit ContentHash(uint64_t seed = 0) : state_(seed ^ 0x9e3779b97f4a7c15ull) {}
    void add(const void* data, size_t size);
    uint64_t value() const;

private:
    uint64_t state_;
    uint64_t length_ = 0;
};

}  // namespace decoder
