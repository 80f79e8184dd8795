#pragma once

#include "platform/decoder/video_source.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace decoder {

// Decoded pictures by frame number, the least recently used dropped first once
// they hold more than a budget of memory. Not thread-safe.
class PictureCache {
public:
    explicit PictureCache(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Null when frame n is not held.
    std::shared_ptr<const DecodedFrame> find(int32_t n);
    void put(int32_t n, std::shared_ptr<const DecodedFrame> picture);
    void clear();
    size_t bytes() const { return bytes_; }

    // What a picture is counted as: its size as a 24-bit bitmap, more than
    // any decoder's own format takes.
    static size_t bytesOf(int32_t width, int32_t height);
    // How many pictures of that size the budget holds; at least 1.
    size_t capacityFor(int32_t width, int32_t height) const;

private:
    struct Entry {
        std::shared_ptr<const DecodedFrame> picture;
        std::list<int32_t>::iterator use;
    };
    std::map<int32_t, Entry> entries_;
    std::list<int32_t> uses_;  // most recently used first
    size_t bytes_ = 0;
    size_t maxBytes_;
};

}  // namespace decoder
