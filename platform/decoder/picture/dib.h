#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace decoder {

// The 40-byte header of a device-independent bitmap, as Windows lays it out.
#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// A decoded frame as a packed device-independent bitmap: the header, then
// 24-bit BGR rows bottom-up, each padded to 4 bytes. This is the one picture
// format the decoder hands out.
class DibImage {
public:
    DibImage() = default;
    DibImage(int32_t width, int32_t height) { reset(width, height); }

    void reset(int32_t width, int32_t height)
    {
        stride_ = (size_t(width) * 3 + 3) & ~size_t(3);
        size_ = sizeof(BitmapInfoHeader) + stride_ * size_t(height);
        bytes_.resize(size_ + kTailPadding);
        BitmapInfoHeader h{};
        h.biSize = sizeof(BitmapInfoHeader);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biSizeImage = uint32_t(stride_ * size_t(height));
        std::memcpy(bytes_.data(), &h, sizeof h);
    }

    const BitmapInfoHeader& header() const { return *reinterpret_cast<const BitmapInfoHeader*>(bytes_.data()); }
    int32_t width() const { return header().biWidth; }
    int32_t height() const { return header().biHeight; }
    size_t stride() const { return stride_; }
    uint8_t* bits() { return bytes_.data() + sizeof(BitmapInfoHeader); }
    const uint8_t* bits() const { return bytes_.data() + sizeof(BitmapInfoHeader); }
    // Row y counted from the top of the picture.
    const uint8_t* topRow(int32_t y) const { return bits() + stride_ * size_t(height() - 1 - y); }
    uint8_t* topRow(int32_t y) { return bits() + stride_ * size_t(height() - 1 - y); }

    // The whole packed bitmap: header followed by the bits.
    const uint8_t* packed() const { return bytes_.data(); }
    size_t packedSize() const { return size_; }

    // Converters write whole SIMD blocks and may run a little past the last row.
    static constexpr size_t kTailPadding = 64;

private:
    std::vector<uint8_t> bytes_;
    size_t size_ = 0;
    size_t stride_ = 0;
};

}  // namespace decoder
