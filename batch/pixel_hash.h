#pragma once

// The hash of a frame's pixels that the manifest records: MurmurHash3 (x64,
// 128 bits, FFmpeg's seed) of its RGB24 pixels, the top row first, rows
// without padding, in hexadecimal; what `ffmpeg -i VIDEO -pix_fmt rgb24 -f
// framehash -hash murmur3 -` prints for the same frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVHashContext;

namespace batch {

class PixelHash {
public:
    PixelHash();  // throws std::bad_alloc
    ~PixelHash();
    PixelHash(const PixelHash&) = delete;
    PixelHash& operator=(const PixelHash&) = delete;

    // A picture's rows top to bottom, in bands, each row `width` blue, green,
    // red triples; a band's rows lie `stride` bytes apart.
    void start();
    void addBgrRows(const uint8_t* top, int32_t rows, int32_t width, std::ptrdiff_t stride);
    std::string finish();

private:
    AVHashContext* context_ = nullptr;
    std::vector<uint8_t> row_;
};

}  // namespace batch
