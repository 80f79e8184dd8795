/*
 * Reduces a display matrix to a transpose and two flips, then applies them to a 24-bit picture.
 * OrientationOf chooses the steps, Orient carries them out pixel by pixel, and the two const
 * methods tell the same turn as degrees and a mirror.
 */
#include "platform/decoder/picture/orientation.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>

namespace decoder {

int Orientation::clockwiseDegrees() const
{
    // Told as a turn followed by a mirror (left and right swapped).
    if (!transpose) return vflip ? 180 : 0;
    // Transpose alone is 90 degrees and then a mirror; with hflip added it is a plain 90, with
    // vflip instead a plain 270.
    return hflip == vflip ? (vflip ? 270 : 90) : (hflip ? 90 : 270);
}

bool Orientation::mirrored() const
{
    if (!transpose) return hflip != vflip;
    return hflip == vflip;
}

Orientation OrientationOf(const int32_t* matrix)
{
    if (!matrix) return {};
    double theta = -std::round(av_display_rotation_get(matrix));
    if (std::isnan(theta)) return {};
    // Brings the whole-number angle into 0 to 359: -90 becomes 270 and 360 becomes 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The filters FFmpeg's command line puts in for each angle, the matrix's
    // own mirror included.
    if (std::fabs(theta - 90) < 1.0) return matrix[3] > 0 ? Orientation{true, false, false} : Orientation{true, true, false};
    if (std::fabs(theta - 180) < 1.0) return {false, matrix[0] < 0, matrix[4] < 0};
    if (std::fabs(theta - 270) < 1.0) return matrix[3] < 0 ? Orientation{true, true, true} : Orientation{true, false, true};
    if (std::fabs(theta) < 1.0) return {false, false, matrix[4] < 0};
    return {};
}

void Orient(const DibImage& from, Orientation o, DibImage& to)
{
    const int32_t w = from.width(), h = from.height();
    const int32_t outW = o.transpose ? h : w, outH = o.transpose ? w : h;
    to.reset(outW, outH);
    for (int32_t y = 0; y < outH; ++y) {
        uint8_t* out = to.topRow(y);
        const int32_t ty = o.vflip ? outH - 1 - y : y;
        for (int32_t x = 0; x < outW; ++x) {
            const int32_t tx = o.hflip ? outW - 1 - x : x;
            // Works back from the output pixel, undoing the flips before the transpose. For a 4x2
            // picture turned by transpose and hflip, output (0,0) reads stored (0,1), the bottom
            // left.
            const int32_t sx = o.transpose ? ty : tx, sy = o.transpose ? tx : ty;
            std::memcpy(out + size_t(x) * 3, from.topRow(sy) + size_t(sx) * 3, 3);
        }
    }
}

}  // namespace decoder
