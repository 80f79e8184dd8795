#pragma once

// Baseline JPEG compression of 24-bit pictures through libjpeg, into memory.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace avi2orv {

enum class TripleOrder { Rgb, Bgr };

// A 24-bit picture in someone else's memory. stride is the distance in bytes from
// one row to the one below it, negative for a buffer stored bottom-up (top then
// points at the last row in memory).
struct RgbRows {
    int width = 0;
    int height = 0;
    const uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    TripleOrder order = TripleOrder::Rgb;
};

// The rows compressed with the library's defaults and jpeg_set_quality(quality,
// baseline forced), nothing else. Throws JpegError with the library's message code.
std::vector<uint8_t> CompressJpeg(const RgbRows& rows, int quality);

}  // namespace avi2orv
