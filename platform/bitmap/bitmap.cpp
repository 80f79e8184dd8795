#include "platform/bitmap/bitmap.h"

#include "platform/errors/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kFileHeader = 14, kInfoHeader = 40;

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

size_t strideOf(int32_t w) { return (size_t(w) * 3 + 3) & ~size_t(3); }

}  // namespace

void Bitmap::setHeight(int32_t h)
{
    if (h == height_) return;
    height_ = h < 0 ? 0 : h;
    resize();
}

void Bitmap::setWidth(int32_t w)
{
    if (w == width_) return;
    width_ = w < 0 ? 0 : w;
    resize();
}

void Bitmap::resize()
{
    size_t bits = strideOf(width_) * size_t(height_);
    file_.assign(kFileHeader + kInfoHeader + bits, 0);
    uint8_t* f = file_.data();
    f[0] = 'B';
    f[1] = 'M';
    put32(f + 2, uint32_t(file_.size()));
    put32(f + 10, uint32_t(kFileHeader + kInfoHeader));
    uint8_t* info = f + kFileHeader;
    put32(info, uint32_t(kInfoHeader));
    put32(info + 4, uint32_t(width_));
    put32(info + 8, uint32_t(height_));
    put16(info + 12, 1);
    put16(info + 14, 24);
    put32(info + 20, uint32_t(bits));
}

int32_t Bitmap::setDIBits(const void* packedDib)
{
    const auto* dib = static_cast<const uint8_t*>(packedDib);
    if (!dib || width_ == 0 || height_ == 0) return 0;
    uint32_t headerSize = get32(dib);
    int32_t w = int32_t(get32(dib + 4)), h = int32_t(get32(dib + 8));
    uint16_t bpp = uint16_t(dib[14] | dib[15] << 8);
    uint32_t colours = get32(dib + 32);
    if (headerSize < kInfoHeader || w != width_ || h != height_ || bpp != 24 || get32(dib + 16) != 0) return 0;
    const uint8_t* bits = dib + headerSize + 4 * size_t(colours);
    std::memcpy(file_.data() + kFileHeader + kInfoHeader, bits, strideOf(width_) * size_t(height_));
    return height_;
}

void Bitmap::saveToFile(const std::string& path) const
{
    // A link at the name is refused, never written through.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw avi2orv::FileCreateError(path, errno);
    size_t done = 0;
    int error = 0;
    while (done < file_.size()) {
        ssize_t n = ::write(fd, file_.data() + done, file_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // A part of a bitmap is no bitmap: nothing is left under its name.
        ::unlink(path.c_str());
        throw avi2orv::Error(avi2orv::WithSystemReason("Error writing file " + path, error));
    }
}

}  // namespace platform
