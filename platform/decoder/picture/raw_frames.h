#pragma once

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/placement/palette_timeline.h"

#include <array>
#include <cstdint>

namespace decoder {

// Uncompressed Windows bitmaps (BI_RGB and BI_BITFIELDS at 1, 4, 8, 16, 24 and
// 32 bits), and MEncoder's raw video under MPlayer's own codes of packed RGB
// at 24 and 32 bits, turned into the decoder's 24-bit bottom-up picture.
// Handled here rather than by FFmpeg so that bottom-up and top-down rows, row
// padding and palettes come out exactly right.
class RawFrames {
public:
    static bool handles(const VideoTrack& track);
    // 24 or 32 bits per pixel and an image size of exactly the padded rows: plain
    // pixels, whatever the code says. For codes no decoder knows.
    static bool looksUncompressed(const VideoTrack& track);
    explicit RawFrames(const VideoTrack& track);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // False when the chunk is too short for a whole picture. Pixels of 8 bits
    // or fewer take their colours from `palette`, the one in force at the frame.
    bool convert(const uint8_t* data, size_t size, const Palette& palette, DibImage& out) const;

private:
    int32_t width_ = 0, height_ = 0;
    bool topDown_ = false;
    bool redFirst_ = false;  // 24-bit pixels stored red, green, blue
    uint16_t bits_ = 0;
    size_t stride_ = 0;
    std::array<uint32_t, 3> masks_{};      // red, green, blue for 16 and 32 bits
};

}  // namespace decoder
