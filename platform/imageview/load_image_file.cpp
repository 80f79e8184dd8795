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
