/*
 * Checks saving a view's picture as a JPEG file. Each test gives an ImageView a picture and a
 * quality, saves it into a temporary folder and reads the file back. The bytes are compared with
 * those of the in-memory compressor or of the same picture in the other channel order, and a
 * palette picture is decoded with djpeg to look at its colours. The failure tests start from a
 * small existing file and expect it unchanged after the exception.
 */
#include "convert/save_as_jpeg.h"

#include "convert/jpeg_writer.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <jerror.h>

#include <cstdlib>
#include <filesystem>

namespace avi2orv {
namespace {

// Copied row by row because QImage aligns its rows to 4 bytes while the source is packed: at width
// 97 a row has 291 bytes but takes 292 in the image.
QImage rgbPicture(int width, int height)
{
    const std::vector<uint8_t> rgb = jpeg_tools::busyPicture(width, height);
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgb[std::size_t(y) * width * 3], width * 3, picture.scanLine(y));
    return picture;
}

TEST(SaveAsJpegTest, WritesAtTheViewsQualityOverAnExistingFile)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("clip00001.jpg");
    // The old file is longer than even the raw picture's 230400 bytes, so a tail left over from it
    // would break the comparison below.
    fixtures::writeFile(path, std::vector<uint8_t>(500000, 0x55));

    ImageView view;
    view.setPicture(rgbPicture(320, 240));
    view.setJPEGCompressionQuality(70);
    SaveAsJPEG(view, path);

    const QImage& picture = view.picture();
    // The view's own row stride is used, so the expected bytes come from exactly the pixels the
    // view holds.
    const RgbRows rows{320, 240, picture.constBits(), picture.bytesPerLine(), TripleOrder::Rgb};
    EXPECT_EQ(jpeg_tools::readFile(path), CompressJpeg(rows, 70));
}

// A frame is held as its bitmap stores it, blue first: the file is the one
// the same picture held red first gives, byte for byte.
TEST(SaveAsJpegTest, EitherOrderOfTriplesWritesTheSameFile)
{
    const testing_support::TempDir dir;
    for (int quality : {1, 70, 100}) {
        SCOPED_TRACE(quality);
        ImageView rgb, bgr;
        rgb.setPicture(rgbPicture(97, 61));
        bgr.setPicture(rgbPicture(97, 61).convertToFormat(QImage::Format_BGR888));
        // Without this the test could pass by comparing two red-first pictures, had the view
        // converted what it was given.
        ASSERT_EQ(bgr.picture().format(), QImage::Format_BGR888);
        rgb.setJPEGCompressionQuality(uint8_t(quality));
        bgr.setJPEGCompressionQuality(uint8_t(quality));
        SaveAsJPEG(rgb, dir.file("rgb.jpg"));
        SaveAsJPEG(bgr, dir.file("bgr.jpg"));
        EXPECT_EQ(jpeg_tools::readFile(dir.file("bgr.jpg")), jpeg_tools::readFile(dir.file("rgb.jpg")));
    }
}

TEST(SaveAsJpegTest, PalettePictureIsWrittenInColour)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("palette.jpg");
    const QVector<QRgb> palette = {qRgb(220, 20, 20), qRgb(20, 20, 220), qRgb(20, 200, 20), qRgb(230, 230, 30)};
    QImage indexed(32, 32, QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    // Four 16x16 squares, one for each palette entry: pixel (20, 5) gets index 1, (5, 20) gets 2
    // and (20, 20) gets 3.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            indexed.setPixel(x, y, uint(x / 16 + 2 * (y / 16)));

    ImageView view;
    view.setPicture(indexed);
    view.setJPEGCompressionQuality(90);
    SaveAsJPEG(view, path);

    const std::string ppm = dir.file("palette.pnm");
    jpeg_tools::run("djpeg -outfile " + ppm + " " + path);
    const jpeg_tools::Pnm decoded = jpeg_tools::readPnm(ppm);
    // A grey file would decode to one channel. The pixel offsets below also rely on three channels
    // and a width of 32.
    ASSERT_EQ(decoded.channels, 3);
    ASSERT_EQ(decoded.width, 32);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // Samples the middle of each square, away from the borders where JPEG blends neighbouring
        // colours; quadrant 3 is read at (24, 24). The margin of 12 allows for the loss in
        // compression.
        const int x = 8 + 16 * (quadrant % 2);
        const int y = 8 + 16 * (quadrant / 2);
        const uint8_t* pixel = &decoded.pixels[(std::size_t(y) * 32 + x) * 3];
        EXPECT_NEAR(pixel[0], qRed(palette[quadrant]), 12) << quadrant;
        EXPECT_NEAR(pixel[1], qGreen(palette[quadrant]), 12) << quadrant;
        EXPECT_NEAR(pixel[2], qBlue(palette[quadrant]), 12) << quadrant;
    }
}

TEST(SaveAsJpegTest, NoPictureFailsBeforeTheFileIsTouched)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("swap.jpg");
    fixtures::writeFile(path, {1, 2, 3});
    ImageView view;
    view.setJPEGCompressionQuality(70);
    try {
        SaveAsJPEG(view, path);
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        // The exact text is part of what is checked, not only the exception's type.
        EXPECT_EQ(std::string(error.what()), "Cannot assign a nil to a TJPEGImage");
    }
    EXPECT_EQ(jpeg_tools::readFile(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SaveAsJpegTest, LibraryErrorLeavesTheFileAsItWas)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("wide.jpg");
    fixtures::writeFile(path, {1, 2, 3});
    ImageView view;
    // The pixels are left unset, since the width alone makes the library refuse the picture.
    view.setPicture(QImage(JPEG_MAX_DIMENSION + 1, 1, QImage::Format_RGB888));
    view.setJPEGCompressionQuality(70);
    EXPECT_THROW(SaveAsJPEG(view, path), JpegError);
    EXPECT_EQ(jpeg_tools::readFile(path), (std::vector<uint8_t>{1, 2, 3}));
    // One entry in the folder means that the failed save left no temporary file beside the old
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace avi2orv
