#include "platform/decoder/picture/raw_frames.h"

#include "platform/decoder/container/riff.h"
#include "platform/decoder/video_source.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>

namespace decoder {
namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3;
constexpr size_t kImageSizeOffset = offsetof(BitmapInfoHeader, biSizeImage);
// The masks of BI_BITFIELDS follow a BITMAPINFOHEADER; BITMAPV4HEADER and V5
// hold them as their own fields, at the same place.
constexpr size_t kMasksAt = sizeof(BitmapInfoHeader);

using riff::le32;

// MPlayer names packed RGB formats by their depth and 'B' 'G' 'R' or 'R' 'G'
// 'B', read from the top byte down, and MEncoder writes that name as the code
// of raw video: 0x18 'R' 'G' 'B' is its BGR24, bytes blue first as in a
// bitmap, 0x18 'B' 'G' 'R' its RGB24, red first. MPlayer keeps a picture top
// row first and stores it as it keeps it, under a positive height, and its
// player shows such a file so: the rows are top-down. A row is padded to 4
// bytes unless the image size says it is not.
constexpr uint32_t kMPlayerBgr = uint32_t('B') << 24 | uint32_t('G') << 16 | uint32_t('R') << 8;
constexpr uint32_t kMPlayerRgb = uint32_t('R') << 24 | uint32_t('G') << 16 | uint32_t('B') << 8;

// Whether the code is one of MPlayer's packed formats of the stream's depth;
// `redFirst` tells its byte order.
bool isMPlayerFormat(const VideoTrack& track, bool* redFirst = nullptr)
{
    const uint32_t code = track.compression(), family = code & 0xffffff00u, depth = code & 0xffu;
    if (depth != track.bitCount() || (depth != 24 && depth != 32) || (family != kMPlayerBgr && family != kMPlayerRgb))
        return false;
    if (redFirst) *redFirst = family == kMPlayerRgb;
    return true;
}

// Scales a masked channel to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask)
{
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int width = std::popcount(mask);
    uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    return uint8_t((v * 255 + ((1u << width) - 1) / 2) / ((1u << width) - 1));
}

}  // namespace

bool RawFrames::handles(const VideoTrack& track)
{
    if (isMPlayerFormat(track)) return true;
    uint16_t bits = track.bitCount();
    if (track.compression() == kRgb)
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (track.compression() == kBitfields) return bits == 16 || bits == 32;
    return false;
}

bool RawFrames::looksUncompressed(const VideoTrack& track)
{
    uint16_t bits = track.bitCount();
    int64_t width = track.width(), height = std::abs(int64_t(track.height()));
    if ((bits != 24 && bits != 32) || width <= 0 || height <= 0 || track.format.size() < kImageSizeOffset + 4) return false;
    uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    return le32(&track.format[kImageSizeOffset]) == stride * uint64_t(height);
}

RawFrames::RawFrames(const VideoTrack& track)
{
    width_ = track.width();
    int32_t h = track.height();
    bool redFirst = false;
    const bool mplayer = isMPlayerFormat(track, &redFirst);
    topDown_ = h < 0 || mplayer;
    height_ = h < 0 ? (h == INT32_MIN ? 0 : -h) : h;
    bits_ = track.bitCount();
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxFrameSide || height_ > kMaxFrameSide ||
        uint64_t(width_) * uint64_t(height_) * 3 > kMaxFrameBytes) {
        width_ = height_ = 0;
        return;
    }
    stride_ = ((size_t(width_) * bits_ + 31) / 32) * 4;
    const size_t tight = size_t(width_) * (bits_ / 8);
    if (mplayer && track.format.size() >= kImageSizeOffset + 4 &&
        le32(&track.format[kImageSizeOffset]) == tight * size_t(height_))
        stride_ = tight;

    const std::vector<uint8_t>& f = track.format;
    if (bits_ <= 8) return;
    redFirst_ = redFirst && bits_ == 24;
    if (redFirst && bits_ == 32) {
        masks_ = {0x0000ff, 0x00ff00, 0xff0000};
    } else if (track.compression() == kBitfields && kMasksAt + 12 <= f.size()) {
        masks_ = {le32(&f[kMasksAt]), le32(&f[kMasksAt + 4]), le32(&f[kMasksAt + 8])};
    } else if (bits_ == 16) {
        masks_ = {0x7c00, 0x03e0, 0x001f};
    } else if (bits_ == 32) {
        masks_ = {0xff0000, 0x00ff00, 0x0000ff};
    }
}

bool RawFrames::convert(const uint8_t* data, size_t size, const Palette& palette, DibImage& out) const
{
    if (width_ == 0 || size < stride_ * size_t(height_)) return false;
    out.reset(width_, height_);
    for (int32_t y = 0; y < height_; ++y) {
        // Source rows are bottom-up unless the height was negative; ours always are.
        const uint8_t* src = data + stride_ * size_t(topDown_ ? height_ - 1 - y : y);
        uint8_t* dst = out.bits() + out.stride() * size_t(y);
        switch (bits_) {
        case 24:
            if (redFirst_) {
                for (int32_t x = 0; x < width_; ++x)
                    for (int c = 0; c < 3; ++c) dst[3 * x + c] = src[3 * x + 2 - c];
            } else {
                std::copy(src, src + size_t(width_) * 3, dst);
            }
            break;
        case 16:
        case 32:
            for (int32_t x = 0; x < width_; ++x) {
                uint32_t p = bits_ == 16 ? uint32_t(src[2 * x] | src[2 * x + 1] << 8) : le32(src + 4 * x);
                dst[3 * x] = channel(p, masks_[2]);
                dst[3 * x + 1] = channel(p, masks_[1]);
                dst[3 * x + 2] = channel(p, masks_[0]);
            }
            break;
        default: {
            int perByte = 8 / bits_;
            uint32_t mask = (1u << bits_) - 1;
            for (int32_t x = 0; x < width_; ++x) {
                int shift = (perByte - 1 - x % perByte) * bits_;
                uint32_t c = palette[(src[x / perByte] >> shift) & mask];
                dst[3 * x] = uint8_t(c);
                dst[3 * x + 1] = uint8_t(c >> 8);
                dst[3 * x + 2] = uint8_t(c >> 16);
            }
        }
        }
    }
    return true;
}

}  // namespace decoder
