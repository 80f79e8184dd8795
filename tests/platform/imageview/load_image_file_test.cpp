/*
 * Checks what LoadImageFile leaves in an ImageView for JPEG files, bitmaps and files it cannot
 * use. JPEGs come from cjpeg, and the loaded pixels must equal those djpeg writes with matching
 * options. Bitmaps are built byte by byte here from known pixels, then compared after loading.
 * Options are set on the view before the load, since they take effect in decoding. A missing or
 * broken file empties the view, while one that exists but cannot be opened throws.
 */
#include "platform/imageview/load_image_file.h"

#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

namespace avi2orv {
namespace {

// Both sides divide by 8, so the smallest scale tested gives 12 by 8 with no rounding.
constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A JPEG made by cjpeg, so that the decoding is checked against a file our own
// encoder had no part in.
std::string makeJpeg(const testing_support::TempDir& dir)
{
    const std::string ppm = dir.file("source.ppm");
    const std::string jpg = dir.file("sample.jpg");
    jpeg_tools::writePpm(ppm, jpeg_tools::busyPicture(kWidth, kHeight), kWidth, kHeight);
    jpeg_tools::run("cjpeg -quality 75 -outfile " + jpg + " " + ppm);
    return jpg;
}

// The picture's pixels as djpeg writes them: grey bytes for a grey picture, RGB
// triples otherwise.
std::vector<uint8_t> pixelsOf(const QImage& picture, int channels)
{
    // The conversion resolves palette indices and puts the channels in RGB order, whatever the
    // picture's format. With one channel only red is taken, which is enough for grey, where all
    // three are equal.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgb.height(); ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of 4 bytes.
        const uint8_t* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(row[x * 3 + c]);
    }
    return pixels;
}

// Settings for the view together with the djpeg options that must give the very same pixels.
struct DecodeCase {
    const char* name;
    JpegPixelFormat pixelFormat;
    bool grayscale;
    JpegPerformance performance;
    JpegScale scale;
    const char* djpegOptions;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class LoadJpegTest : public ::testing::TestWithParam<DecodeCase> {};

// The comparison is exact, so a different DCT, dither or palette choice on either side fails it.
// Size is checked before the pixels to make a wrong scale easy to tell from wrong colours.
TEST_P(LoadJpegTest, DecodesAsDjpegWithTheSameParameters)
{
    const DecodeCase& c = GetParam();
    const testing_support::TempDir dir;
    const std::string jpg = makeJpeg(dir);
    const std::string pnm = dir.file("reference.pnm");
    jpeg_tools::run(std::string("djpeg ") + c.djpegOptions + " -outfile " + pnm + " " + jpg);
    const jpeg_tools::Pnm reference = jpeg_tools::readPnm(pnm);

    ImageView view;
    view.setJPEGPixelFormat(c.pixelFormat);
    view.setJPEGGrayscale(c.grayscale);
    view.setJPEGPerformance(c.performance);
    view.setJPEGScale(c.scale);
    LoadImageFile(view, jpg);

    ASSERT_TRUE(view.hasPicture());
    EXPECT_EQ(view.pictureWidth(), reference.width);
    EXPECT_EQ(view.pictureHeight(), reference.height);
    EXPECT_EQ(pixelsOf(view.picture(), reference.channels), reference.pixels);

    // A grey picture is held with a palette even when 24 bits are asked for, as the grey rows of
    // the table do.
    const bool quantised = c.pixelFormat == JpegPixelFormat::jf8Bit || c.grayscale;
    EXPECT_EQ(view.picture().format(), quantised ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (quantised) {
        // The same limit as -colors 236 in the djpeg options.
        EXPECT_LE(view.picture().colorCount(), 236);
    }
    if (c.grayscale) {
        // Every palette entry has to be a true grey; this also justifies comparing red alone with
        // the one channel djpeg writes.
        for (QRgb entry : view.picture().colorTable())
            EXPECT_TRUE(qRed(entry) == qGreen(entry) && qGreen(entry) == qBlue(entry));
    }
}

using F = JpegPixelFormat;
using P = JpegPerformance;
using S = JpegScale;

// Best speed stands for the fast DCT, and with a palette also for one pass and ordered dither. For
// 8 bits or grey, each djpeg line has to name the colour limit too. The row names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, LoadJpegTest,
    ::testing::Values(
        DecodeCase{"Colour24BestQuality", F::jf24Bit, false, P::jpBestQuality, S::jsFullSize, "-dct int"},
        DecodeCase{"Colour24BestSpeed", F::jf24Bit, false, P::jpBestSpeed, S::jsFullSize, "-dct fast"},
        DecodeCase{"Colour8BestQuality", F::jf8Bit, false, P::jpBestQuality, S::jsFullSize, "-colors 236"},
        DecodeCase{"Colour8BestSpeed", F::jf8Bit, false, P::jpBestSpeed, S::jsFullSize,
                   "-colors 236 -onepass -dither ordered -dct fast"},
        DecodeCase{"GreyBestQuality", F::jf24Bit, true, P::jpBestQuality, S::jsFullSize, "-grayscale -colors 236"},
        DecodeCase{"GreyBestSpeed", F::jf24Bit, true, P::jpBestSpeed, S::jsFullSize,
                   "-grayscale -colors 236 -onepass -dither ordered -dct fast"},
        DecodeCase{"Half", F::jf24Bit, false, P::jpBestQuality, S::jsHalf, "-scale 1/2"},
        DecodeCase{"Eighth", F::jf24Bit, false, P::jpBestQuality, S::jsEighth, "-scale 1/8"}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

// Guards the table above against a picture too plain to tell the settings apart: if both gave
// equal pixels, its speed rows would prove nothing.
TEST(LoadJpegTest, PerformanceSettingsDecodeDifferently)
{
    const testing_support::TempDir dir;
    const std::string jpg = makeJpeg(dir);
    ImageView quality;
    ImageView speed;
    speed.setJPEGPerformance(JpegPerformance::jpBestSpeed);
    // Both views get the same format each time, so performance is the only difference between
    // them.
    for (JpegPixelFormat format : {JpegPixelFormat::jf24Bit, JpegPixelFormat::jf8Bit}) {
        quality.setJPEGPixelFormat(format);
        speed.setJPEGPixelFormat(format);
        LoadImageFile(quality, jpg);
        LoadImageFile(speed, jpg);
        EXPECT_NE(pixelsOf(quality.picture(), 3), pixelsOf(speed.picture(), 3));
    }
}

// A Windows bitmap as the frame extractor writes it: 24 bits, rows bottom-up, or
// 8 bits with a palette; each row padded to 4 bytes.
std::vector<uint8_t> bitmapFile(int width, int height, int bits, const std::vector<uint8_t>& topDown,
                                const std::vector<QRgb>& palette = {})
{
    const int bytesPerPixel = bits / 8;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16, 3
    // pixels of 8 bits become 4.
    const int stride = (width * bytesPerPixel + 3) / 4 * 4;
    const uint32_t paletteSize = uint32_t(palette.size()) * 4;
    // The pixels follow the file header of 14 bytes, the info header of 40 and the palette: at 54
    // without a palette, at 66 with three entries.
    const uint32_t offset = 14 + 40 + paletteSize;
    const uint32_t fileSize = offset + uint32_t(stride * height);
    std::vector<uint8_t> out;
    // Appends the lowest byte first, as the format demands: 54 in four bytes is 54, 0, 0, 0.
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    out.push_back('B');
    out.push_back('M');
    put(fileSize, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    // A positive height says that the bottom row comes first, which the loop over the rows below
    // has to match.
    put(uint32_t(height), 4);
    put(1, 2);
    put(uint32_t(bits), 2);
    put(0, 4);
    put(uint32_t(stride * height), 4);
    put(2835, 4);
    put(2835, 4);
    put(uint32_t(palette.size()), 4);
    put(0, 4);
    // Palette entries are stored as blue, green, red and a zero byte.
    for (QRgb entry : palette) {
        out.push_back(uint8_t(qBlue(entry)));
        out.push_back(uint8_t(qGreen(entry)));
        out.push_back(uint8_t(qRed(entry)));
        out.push_back(0);
    }
    // Walks the rows from the last to the first, turning the top-down input into the file's order.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = &topDown[std::size_t(y) * width * bytesPerPixel];
        for (int x = 0; x < width; ++x) {
            if (bits == 24) {
                // The input is RGB and the file wants BGR, so the triple is written backwards.
                out.push_back(row[x * 3 + 2]);
                out.push_back(row[x * 3 + 1]);
                out.push_back(row[x * 3]);
            } else {
                out.push_back(row[x]);
            }
        }
        // Fills the row up to the stride, which the sizes in the headers already count.
        for (int pad = width * bytesPerPixel; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

TEST(LoadBitmapTest, TwentyFourBitBottomUpFileLoadsUpright)
{
    const testing_support::TempDir dir;
    const int width = 5;
    const int height = 3;
    const std::vector<uint8_t> rgb = fixtures::patternRgb(2, width, height);
    const std::string path = dir.file("swap_0.bmp");
    // Rows of 15 bytes carry one byte of padding, so a reader that missed it would shift each
    // following row.
    fixtures::writeFile(path, bitmapFile(width, height, 24, rgb));

    ImageView view;
    LoadImageFile(view, path);
    // Kept in the file's own order of triples.
    ASSERT_EQ(view.picture().format(), QImage::Format_BGR888);
    ASSERT_EQ(view.picture().size(), QSize(width, height));
    // The expected pixels are RGB with the top row first, so this fails on a swapped channel as
    // well as on a picture left upside down.
    EXPECT_EQ(pixelsOf(view.picture().convertToFormat(QImage::Format_RGB888), 3), rgb);
}

// Swap bitmaps are read row by row into the picture: rows of every padding,
// and more rows than one read takes.
class PlainBitmapSizes : public ::testing::TestWithParam<QSize> {};

TEST_P(PlainBitmapSizes, LoadUprightWithEveryPixel)
{
    const testing_support::TempDir dir;
    const QSize size = GetParam();
    const std::vector<uint8_t> rgb = fixtures::patternRgb(7, size.width(), size.height());
    const std::string path = dir.file("swap_9.bmp");
    fixtures::writeFile(path, bitmapFile(size.width(), size.height(), 24, rgb));

    ImageView view;
    LoadImageFile(view, path);
    ASSERT_EQ(view.picture().format(), QImage::Format_BGR888);
    ASSERT_EQ(view.picture().size(), size);
    EXPECT_EQ(pixelsOf(view.picture().convertToFormat(QImage::Format_RGB888), 3), rgb);
}

// Widths 1, 2, 3 and 4 need 1, 2, 3 and 0 bytes of padding, which are all the cases there are.
// 7x1500 has the many rows, 36000 bytes in rows of 24.
INSTANTIATE_TEST_SUITE_P(Sizes, PlainBitmapSizes,
                         ::testing::Values(QSize(1, 1), QSize(2, 3), QSize(3, 2), QSize(4, 4), QSize(7, 1500),
                                           QSize(640, 480)),
                         [](const auto& c) {
                             return std::to_string(c.param.width()) + "x" + std::to_string(c.param.height());
                         });

TEST(LoadBitmapTest, EightBitFileKeepsItsPalette)
{
    const testing_support::TempDir dir;
    const std::vector<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(10, 200, 30)};
    // The rows are 0 1 2 and 2 1 0, so their first pixels differ and an upside-down load would be
    // noticed.
    const std::vector<uint8_t> indices = {0, 1, 2, 2, 1, 0};
    // The ending is in capitals on purpose of the check: the file still has to load as a bitmap.
    const std::string path = dir.file("swap_1.BMP");
    fixtures::writeFile(path, bitmapFile(3, 2, 8, indices, palette));

    ImageView view;
    LoadImageFile(view, path);
    ASSERT_EQ(view.picture().format(), QImage::Format_Indexed8);
    EXPECT_EQ(view.picture().pixel(0, 0), palette[0]);
    EXPECT_EQ(view.picture().pixel(2, 0), palette[2]);
    EXPECT_EQ(view.picture().pixel(0, 1), palette[2]);
}

// The parameter is a file name inside the test's own folder.
class EmptyingLoadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EmptyingLoadTest, LeavesTheViewEmpty)
{
    const testing_support::TempDir dir;
    // Starts with the right two letters but ends long before the headers are complete.
    fixtures::writeFile(dir.file("garbage.bmp"), {'B', 'M', 1, 2, 3});
    fixtures::writeFile(dir.file("garbage.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
    fixtures::writeFile(dir.file("empty.jpg"), {});
    fixtures::writeFile(dir.file("picture.png"), {1, 2, 3});

    ImageView view;
    // The view starts with a picture, so that an empty view afterwards shows the load removed it.
    // Its pixels are never looked at and stay unset.
    view.setPicture(QImage(4, 4, QImage::Format_RGB888));
    LoadImageFile(view, dir.file(GetParam()));
    EXPECT_FALSE(view.hasPicture());
}

// The two missing files are never written, so these rows cover a path that does not exist.
INSTANTIATE_TEST_SUITE_P(Files, EmptyingLoadTest,
                         ::testing::Values("missing.bmp", "missing.jpg", "garbage.bmp", "garbage.jpg", "empty.jpg",
                                           "picture.png"));

TEST(LoadImageFileTest, FileThatCannotBeOpenedIsAnError)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("folder.bmp");
    // A folder with a bitmap's name exists but cannot be read as a file. Unlike a missing file,
    // this must reach the caller as an error.
    std::filesystem::create_directory(path);
    ImageView view;
    EXPECT_THROW(LoadImageFile(view, path), OsError);
}

}  // namespace
}  // namespace avi2orv
