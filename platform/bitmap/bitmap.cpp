#include "platform/bitmap/bitmap.h"

#include "platform/errors/errors.h"
#include "platform/files/file_stock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kFileHeader = 14, kInfoHeader = 40;

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

size_t strideOf(int32_t w) { return (size_t(w) * 3 + 3) & ~size_t(3); }

// The parts written one after the other from the start of fd; 0 or the
// system's error.
int writeWhole(int fd, const iovec (&parts)[2])
{
    iovec left[2] = {parts[0], parts[1]};
    iovec* next = left;
    int count = 2;
    off_t offset = 0;
    while (count > 0) {
        const ssize_t n = ::pwritev(fd, next, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        offset += n;
        size_t done = size_t(n);
        for (; count > 0 && done >= next->iov_len; --count) done -= (next++)->iov_len;
        if (count > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return 0;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates or truncates the file under its name and writes it.
void writeOrdinarily(const std::string& path, const iovec (&parts)[2])
{
    // A link at the name is refused, never written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw avi2orv::FileCreateError(path, errno);
    int error = writeWhole(fd, parts);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // A part of a bitmap is no bitmap: nothing is left under its name.
        ::unlink(path.c_str());
        throw avi2orv::Error(avi2orv::WithSystemReason("Error writing file " + path, error));
    }
}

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

size_t Bitmap::bitsSize() const { return strideOf(width_) * size_t(height_); }

void Bitmap::resize()
{
    bits_ = nullptr;
    black_.clear();
    uint8_t* f = header_;
    f[0] = 'B';
    f[1] = 'M';
    put32(f + 2, uint32_t(kFileHeader + kInfoHeader + bitsSize()));
    put32(f + 10, uint32_t(kFileHeader + kInfoHeader));
    uint8_t* info = f + kFileHeader;
    put32(info, uint32_t(kInfoHeader));
    put32(info + 4, uint32_t(width_));
    put32(info + 8, uint32_t(height_));
    put16(info + 12, 1);
    put16(info + 14, 24);
    put32(info + 20, uint32_t(bitsSize()));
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
    bits_ = dib + headerSize + 4 * size_t(colours);
    return height_;
}

// The file is made unnamed with its storage already taken (see file_stock.h),
// written, and then given its name, whole; where that cannot be, as when a file
// or a link holds the name, it is written the ordinary way.
void Bitmap::saveToFile(const std::string& path) const
{
    if (!bits_ && black_.size() != bitsSize()) black_.assign(bitsSize(), 0);
    const iovec parts[2] = {{const_cast<uint8_t*>(header_), sizeof header_},
                      {const_cast<uint8_t*>(bits_ ? bits_ : black_.data()), bitsSize()}};
    avi2orv::files::FileStock& stock = avi2orv::files::FileStock::shared();
    const int fd = stock.take(folderOf(path), sizeof header_ + bitsSize());
    if (fd >= 0) {
        const bool named = writeWhole(fd, parts) == 0 && avi2orv::files::FileStock::name(fd, path);
        stock.giveBack(fd);
        if (named) return;
    }
    writeOrdinarily(path, parts);
}

}  // namespace platform
