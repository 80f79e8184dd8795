#include "convert/save_as_jpeg.h"

#include "convert/frame_writer.h"
#include "convert/jpeg_writer.h"
#include "convert/still_file.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"

namespace avi2orv {

namespace {

// A 24-bit picture is compressed where it lies, in whichever order its triples
// are; only a palette picture is expanded first, to colour.
QImage pictureOf(const ImageView& view)
{
    if (!view.hasPicture())
        throw ConvertError("nil", "TJPEGImage");
    QImage picture = view.picture();
    if (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_BGR888)
        picture.convertTo(QImage::Format_RGB888);
    return picture;
}

}  // namespace

std::vector<uint8_t> CompressPicture(const QImage& picture, int quality)
{
    const TripleOrder order = picture.format() == QImage::Format_BGR888 ? TripleOrder::Bgr : TripleOrder::Rgb;
    const RgbRows rows{picture.width(), picture.height(), picture.constBits(), picture.bytesPerLine(), order};
    return CompressJpeg(rows, quality);
}

void SaveAsJPEG(const ImageView& view, const std::string& path)
{
    const QImage picture = pictureOf(view);
    // The file is created before the picture is compressed, so that a name that
    // takes no file fails before the work.
    StillFile file(path);
    file.write(CompressPicture(picture, view.JPEGCompressionQuality()));
    file.commit();
}

uint64_t SaveAsJPEG(const ImageView& view, const std::string& path, FrameWriter& writer)
{
    return writer.write(pictureOf(view), path, view.JPEGCompressionQuality());
}

}  // namespace avi2orv
