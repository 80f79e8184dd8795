/*
 * Hashes a picture with libavutil, row by row, after swapping blue and red and leaving out the
 * bytes between rows. Each picture takes start, then addBgrRows for its bands from the top down,
 * then finish; one context and one row buffer serve all pictures.
 */
#include "batch/pixel_hash.h"

extern "C" {
#include <libavutil/hash.h>
}

#include <new>

namespace batch {

PixelHash::PixelHash()
{
    if (av_hash_alloc(&context_, "murmur3") < 0) throw std::bad_alloc();
}

PixelHash::~PixelHash() { av_hash_freep(&context_); }

void PixelHash::start() { av_hash_init(context_); }

void PixelHash::addBgrRows(const uint8_t* top, int32_t rows, int32_t width, std::ptrdiff_t stride)
{
    row_.resize(size_t(width) * 3);
    for (int32_t y = 0; y < rows; ++y) {
        // A negative stride walks through a picture stored bottom row first.
        const uint8_t* bgr = top + stride * y;
        for (size_t x = 0; x < row_.size(); x += 3) {
            row_[x] = bgr[x + 2];
            row_[x + 1] = bgr[x + 1];
            row_[x + 2] = bgr[x];
        }
        av_hash_update(context_, row_.data(), row_.size());
    }
}

std::string PixelHash::finish()
{
    // Two digits for each byte of the longest hash, and the closing zero.
    char hex[2 * AV_HASH_MAX_SIZE + 1] = {};
    av_hash_final_hex(context_, reinterpret_cast<uint8_t*>(hex), int(sizeof hex));
    return hex;
}

}  // namespace batch
