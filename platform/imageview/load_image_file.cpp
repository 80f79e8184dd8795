#include "platform/imageview/load_image_file.h"

#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "platform/imageview/jpeg_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstring>
#include <filesystem>
#include <system_error>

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

// The frame extractor's swap bitmaps, read straight into 24-bit pixels in the
// file's own order (blue, green, red): every frame shown or converted comes this
// way, and the general reader is several times slower. Anything else is null
// here and goes to Qt's reader.
QImage plainBitmap(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (size < 54 || b[0] != 'B' || b[1] != 'M' || le32(b + 14) != 40 || b[28] != 24 || b[29] != 0 || le32(b + 30) != 0)
        return QImage();
    const int32_t width = int32_t(le32(b + 18)), height = int32_t(le32(b + 22));
    const std::size_t offset = le32(b + 10);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return QImage();
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset < 54 || offset > size || (size - offset) / stride < std::size_t(height)) return QImage();
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) return image;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), b + offset + stride * std::size_t(height - 1 - y), std::size_t(width) * 3);
    return image;
}

QImage loadPicture(const std::string& path, const JpegDecodeOptions& options)
{
    const PictureKind kind = kindOf(path);
    if (kind == PictureKind::Unknown)
        return QImage();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw OsError("Cannot open file " + path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (kind == PictureKind::Bitmap) {
        QImage plain = plainBitmap(bytes);
        if (!plain.isNull()) return plain;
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
