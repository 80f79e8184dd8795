#include "convert/save_as_jpeg.h"

#include "convert/jpeg_writer.h"
#include "convert/still_file.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"

namespace avi2orv {

void SaveAsJPEG(const ImageView& view, const std::string& path)
{
    if (!view.hasPicture())
        throw ConvertError("nil", "TJPEGImage");
    // A 24-bit picture is compressed where it lies; only a palette picture is
    // expanded first, to colour.
    QImage picture = view.picture();
    if (picture.format() != QImage::Format_RGB888)
        picture.convertTo(QImage::Format_RGB888);
    // The file is created before the picture is compressed, so that a name that
    // takes no file fails before the work.
    StillFile file(path);
    const RgbRows rows{picture.width(), picture.height(), picture.constBits(), picture.bytesPerLine(),
                       TripleOrder::Rgb};
    file.write(CompressJpeg(rows, view.JPEGCompressionQuality()));
    file.commit();
}

}  // namespace avi2orv
