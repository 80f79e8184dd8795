#pragma once

// Baseline JPEG compression of 24-bit pictures through libjpeg, into memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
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

// CompressJpeg for picture after picture: one libjpeg compressor and one output
// buffer serve them all, so that a run sets them up once. Every picture starts
// again from the library's defaults and the quality alone, so the bytes are
// CompressJpeg's. One thread at a time.
class JpegCompressor {
public:
    JpegCompressor();
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    // The compressed picture, valid until the next call. Throws JpegError.
    std::span<const uint8_t> compress(const RgbRows& rows, int quality);
    // The same, handed over: the next call starts with a buffer of its own.
    std::vector<uint8_t> compressToVector(const RgbRows& rows, int quality);

    // Or fed in bands of rows, top to bottom: start, write the bands until
    // every row is in, finish (whose bytes are valid until the next start). A
    // start abandons a picture left unfinished. Each throws JpegError.
    void start(int width, int height, TripleOrder order, int quality);
    void write(const RgbRows& band);  // rows of the picture's width and order
    std::span<const uint8_t> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace avi2orv
