#include "convert/save_as_jpeg.h"

#include "convert/jpeg_writer.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"

namespace avi2orv {

void SaveAsJPEG(const ImageView& view, const std::string& path)
{
    if (!view.hasPicture())
        throw ConvertError("nil", "TJPEGImage");
    // A 24-bit picture is compressed where it lies, in whichever order its
    // triples are; only a palette picture is expanded first, to colour.
    QImage picture = view.picture();
    if (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_BGR888)
        picture.convertTo(QImage::Format_RGB888);
    const TripleOrder order = picture.format() == QImage::Format_BGR888 ? TripleOrder::Bgr : TripleOrder::Rgb;
    WholeFile file(path);
    const RgbRows rows{picture.width(), picture.height(), picture.constBits(), picture.bytesPerLine(), order};
    file.write(CompressJpeg(rows, view.JPEGCompressionQuality()));
}

}  // namespace avi2orv
