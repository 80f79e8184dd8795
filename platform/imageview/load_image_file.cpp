#include "platform/imageview/load_image_file.h"

#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "platform/imageview/jpeg_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace avi2orv {

namespace {

enum class PictureKind { Bitmap, Jpeg, Unknown };

// The extension is the file name's text from its last "." on, so that ".jpg" alone
// counts as a JPEG file (std::filesystem would call it a name without extension).
PictureKind kindOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = path.rfind('/');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return PictureKind::Unknown;
    const QString extension = QString::fromStdString(path.substr(dot)).toLower();
    if (extension == QLatin1String(".bmp"))
        return PictureKind::Bitmap;
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
        return PictureKind::Jpeg;
    return PictureKind::Unknown;
}

uint32_t le32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr std::size_t kPlainHeader = 54;

// Reads the file from offset on into the places given, one after the other,
// as few reads as the system allows; false unless every place was filled.
bool readScattered(int fd, std::vector<iovec>& into, off_t offset)
{
    std::size_t next = 0;
    while (next < into.size()) {
        const int count = int(std::min<std::size_t>(into.size() - next, IOV_MAX));
        const ssize_t n = ::preadv(fd, &into[next], count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += n;
        for (std::size_t done = std::size_t(n); done > 0;) {
            iovec& part = into[next];
            const std::size_t taken = std::min(done, part.iov_len);
            part.iov_base = static_cast<uchar*>(part.iov_base) + taken;
            part.iov_len -= taken;
            done -= taken;
            if (part.iov_len == 0) ++next;
        }
    }
    return true;
}

// The frame extractor's swap bitmaps, read straight into the picture's rows in
// the file's own order of triples (blue, green, red), bottom row first: every
// frame shown or converted comes this way, so it takes one read and no copy.
// Anything else is null here and goes to Qt's reader.
QImage plainBitmap(int fd)
{
    struct stat status {};
    uchar b[kPlainHeader];
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::pread(fd, b, sizeof b, 0) != ssize_t(sizeof b))
        return QImage();
    const std::size_t size = std::size_t(status.st_size);
    if (b[0] != 'B' || b[1] != 'M' || le32(b + 14) != 40 || b[28] != 24 || b[29] != 0 || le32(b + 30) != 0)
        return QImage();
    const int32_t width = int32_t(le32(b + 18)), height = int32_t(le32(b + 22));
    const std::size_t offset = le32(b + 10);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return QImage();
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset < kPlainHeader || offset > size || (size - offset) / stride < std::size_t(height)) return QImage();
    QImage image(width, height, QImage::Format_BGR888);
    // Qt pads its rows to 4 bytes as the file does, so each row of the file
    // lands whole in the picture's row.
    if (image.isNull() || std::size_t(image.bytesPerLine()) != stride) return QImage();
    std::vector<iovec> rows(static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[std::size_t(y)] = {image.scanLine(height - 1 - y), stride};
    return readScattered(fd, rows, off_t(offset)) ? image : QImage();
}

QImage loadPicture(const std::string& path, const JpegDecodeOptions& options)
{
    const PictureKind kind = kindOf(path);
    if (kind == PictureKind::Unknown)
        return QImage();
    if (kind == PictureKind::Bitmap) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QImage plain = plainBitmap(fd);
            ::close(fd);
            if (!plain.isNull()) return plain;
        }
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw OsError("Cannot open file " + path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (kind == PictureKind::Bitmap) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        return reader.read();
    }
    return DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()), options);
}

}  // namespace

void LoadImageFile(ImageView& view, const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error))
        view.setPicture(loadPicture(path, view.decodeOptions()));
    else
        view.clearPicture();
    view.repaint();
}

}  // namespace avi2orv
