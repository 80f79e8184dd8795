#include "platform/imageview/load_image_file.h"

#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "platform/imageview/jpeg_decoder.h"

#include <QFile>
#include <QImageReader>

#include <filesystem>
#include <system_error>

namespace avi2orv {

namespace {

enum class PictureKind { Bitmap, Jpeg, Unknown };

PictureKind kindOf(const std::string& path)
{
    const QString extension = QString::fromStdString(std::filesystem::path(path).extension().string()).toLower();
    if (extension == QLatin1String(".bmp"))
        return PictureKind::Bitmap;
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
        return PictureKind::Jpeg;
    return PictureKind::Unknown;
}

QImage loadPicture(const std::string& path, const JpegDecodeOptions& options)
{
    const PictureKind kind = kindOf(path);
    if (kind == PictureKind::Unknown)
        return QImage();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw OsError("Cannot open file " + path + ": " + file.errorString().toStdString());
    if (kind == PictureKind::Bitmap) {
        QImageReader reader(&file, "bmp");
        return reader.read();
    }
    const QByteArray bytes = file.readAll();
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
