#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A 24-bit picture that is written as a Windows BMP file: the 14-byte "BM"
// file header, a 40-byte BITMAPINFOHEADER, then the rows bottom-up, each
// padded to 4 bytes. The stand-in for the class library's bitmap that the frame
// extractor fills from a decoded frame.
//
// The pixels given to setDIBits are not copied: they go from where they lie
// straight into the file, so they must stay as they are until the bitmap is
// saved, given other pixels or sized anew (the frame extractor's frame stays
// valid until its frame decoder is closed, after the save).
class Bitmap {
public:
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Sizing to the present size keeps the pixels; any other size makes the
    // picture black.
    void setHeight(int32_t h);
    void setWidth(int32_t w);

    // Takes the pixels of a packed 24-bit bottom-up bitmap (header, then bits)
    // of the bitmap's own size. Returns the number of rows taken: 0 when the
    // source's size or format does not fit.
    int32_t setDIBits(const void* packedDib);

    // Creates or replaces the file in one write; throws FileCreateError when it
    // cannot be created (a symbolic link at path among the reasons) and
    // avi2orv::Error when it cannot be written whole (and is then removed), each
    // with the system's reason.
    void saveToFile(const std::string& path) const;

private:
    int32_t width_ = 0, height_ = 0;
    uint8_t header_[54] = {};
    const uint8_t* bits_ = nullptr;       // the pixels taken, or none
    mutable std::vector<uint8_t> black_;  // the pixels of a bitmap given none
    size_t bitsSize() const;
    void resize();
};

}  // namespace platform
