#pragma once

// The JPEG options an image view holds. All but the quality act only when a JPEG
// file is decoded into the view.

#include <cstdint>

namespace avi2orv {

enum class JpegPixelFormat { jf24Bit, jf8Bit };
enum class JpegPerformance { jpBestQuality, jpBestSpeed };
enum class JpegScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

struct JpegDecodeOptions {
    JpegPixelFormat pixelFormat = JpegPixelFormat::jf24Bit;
    bool grayscale = false;
    JpegPerformance performance = JpegPerformance::jpBestQuality;
    JpegScale scale = JpegScale::jsFullSize;
    bool progressiveDisplay = false;
};

}  // namespace avi2orv
