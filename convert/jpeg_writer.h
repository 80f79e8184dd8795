#pragma once

// Baseline JPEG compression of 24-bit pictures through libjpeg, and writing a
// file in one piece.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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

// A file created (or truncated) at once and written later in one piece, so that a
// caller can fail on the name before doing the work whose bytes go into it.
class WholeFile {
public:
    // Throws FileCreateError ("Cannot create file <path>").
    explicit WholeFile(const std::string& path);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Writes bytes and closes the file; anything short of all of them on disk
    // (a full disk) throws OsError.
    void write(const std::vector<uint8_t>& bytes);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

void WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace avi2orv
