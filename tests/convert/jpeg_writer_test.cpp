/*
 * Checks that the compressor's output is, byte for byte, what the cjpeg tool writes for the same
 * pixels and quality. A generated picture goes one way through a PPM file and cjpeg, and the other
 * way straight from memory, both as top-down RGB and as padded bottom-up BGR. Further tests check
 * that size grows with quality and that a library error arrives as an exception with its code. The
 * last test compares one reused compressor with fresh ones, so it relies on the byte comparison
 * having shown the fresh ones right.
 */
#include "convert/jpeg_writer.h"

#include "platform/errors/errors.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <jerror.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace avi2orv {
namespace {

struct Size {
    int width;
    int height;
};

// The file names are fixed, so a second call with the same folder overwrites the first one's
// files. The -baseline switch keeps quantization entries within 8 bits, which matters at quality
// 1: a table entry of 16 scales to 800 there and is cut to 255.
std::vector<uint8_t> cjpeg(const testing_support::TempDir& dir, const std::vector<uint8_t>& rgb, Size size,
                           int quality)
{
    const std::string ppm = dir.file("in.ppm");
    const std::string jpg = dir.file("out.jpg");
    jpeg_tools::writePpm(ppm, rgb, size.width, size.height);
    jpeg_tools::run("cjpeg -quality " + std::to_string(quality) + " -baseline -outfile " + jpg + " " + ppm);
    return jpeg_tools::readFile(jpg);
}

// The same pixels as a bottom-up BGR buffer with rows padded to 4 bytes.
std::vector<uint8_t> bottomUpBgr(const std::vector<uint8_t>& rgb, Size size, std::ptrdiff_t& stride)
{
    // Rounds the row up to a multiple of 4: width 17 gives 51 bytes and a stride of 52, width 1
    // gives 3 and 4, width 320 stays at 960.
    stride = (size.width * 3 + 3) / 4 * 4;
    // The padding keeps this non-zero fill, so a compressor that took padding for pixels would
    // give other bytes than the reference.
    std::vector<uint8_t> bgr(std::size_t(stride) * size.height, 0xAA);
    // Row y goes to row height - 1 - y, and 2 - c swaps red with blue: c = 0 in the result takes
    // the source's third byte.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[std::size_t(size.height - 1 - y) * stride + x * 3 + c] =
                    rgb[(std::size_t(y) * size.width + x) * 3 + 2 - c];
    return bgr;
}

class CompressJpegTest : public ::testing::TestWithParam<std::tuple<Size, int>> {};

TEST_P(CompressJpegTest, EqualsCjpegBaseline)
{
    const auto [size, quality] = GetParam();
    const testing_support::TempDir dir;
    const std::vector<uint8_t> rgb = jpeg_tools::busyPicture(size.width, size.height);
    const std::vector<uint8_t> reference = cjpeg(dir, rgb, size, quality);

    const RgbRows topDownRgb{size.width, size.height, rgb.data(), size.width * 3, TripleOrder::Rgb};
    EXPECT_EQ(CompressJpeg(topDownRgb, quality), reference);

    std::ptrdiff_t stride = 0;
    const std::vector<uint8_t> bgr = bottomUpBgr(rgb, size, stride);
    // The pointer starts at the last row in memory, which is the picture's top row, and the
    // negative stride walks back from there. For 17x9 that is offset 8 * 52 = 416, reaching offset
    // 0 at the ninth row.
    const RgbRows bottomUpBgrRows{size.width, size.height, bgr.data() + (size.height - 1) * stride, -stride,
                                  TripleOrder::Bgr};
    EXPECT_EQ(CompressJpeg(bottomUpBgrRows, quality), reference);
}

// Nine runs. 17x9 fills no whole number of 8x8 blocks and 1x1 is smaller than one, so the filling
// of edge blocks has to match as well.
INSTANTIATE_TEST_SUITE_P(PicturesAndQualities, CompressJpegTest,
                         ::testing::Combine(::testing::Values(Size{320, 240}, Size{17, 9}, Size{1, 1}),
                                            ::testing::Values(1, 70, 100)));

TEST(CompressJpegTest, HigherQualityWritesMoreBytes)
{
    const std::vector<uint8_t> rgb = jpeg_tools::busyPicture(64, 48);
    const RgbRows rows{64, 48, rgb.data(), 64 * 3, TripleOrder::Rgb};
    EXPECT_LT(CompressJpeg(rows, 1).size(), CompressJpeg(rows, 70).size());
    EXPECT_LT(CompressJpeg(rows, 70).size(), CompressJpeg(rows, 100).size());
}

TEST(CompressJpegTest, LibraryErrorCarriesItsMessageCode)
{
    // One past the library's limit in width only; a height of 1 keeps the buffer to a single row.
    const int tooWide = JPEG_MAX_DIMENSION + 1;
    const std::vector<uint8_t> row(std::size_t(tooWide) * 3);
    const RgbRows rows{tooWide, 1, row.data(), tooWide * 3, TripleOrder::Rgb};
    try {
        CompressJpeg(rows, 70);
        FAIL() << "no error";
    } catch (const JpegError& error) {
        EXPECT_EQ(error.code(), JERR_IMAGE_TOO_BIG);
        EXPECT_EQ(std::string(error.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }
}

// One compressor over pictures of changing sizes and qualities, a large one
// first (its buffer then holds the smaller ones' bytes behind their ends), and
// a library error between them: each picture comes out as a compressor of its
// own makes it.
TEST(JpegCompressorTest, EachPictureAsAFreshCompressorWritesIt)
{
    struct Picture {
        Size size;
        int quality;
    };
    // 17x9 at quality 70 comes both before and after the picture that fails, so anything the error
    // left behind in the compressor would show in the later one.
    const Picture pictures[] = {{{320, 240}, 100}, {{17, 9}, 70}, {{320, 240}, 1}, {{1, 1}, 70},
                                {{JPEG_MAX_DIMENSION + 1, 1}, 70}, {{64, 48}, 70}, {{17, 9}, 70}};
    JpegCompressor compressor;
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::to_string(p.size.width) + "x" + std::to_string(p.size.height) + " q" +
                     std::to_string(p.quality));
        const std::vector<uint8_t> rgb = p.size.width > JPEG_MAX_DIMENSION
                                             ? std::vector<uint8_t>(std::size_t(p.size.width) * 3)
                                             : jpeg_tools::busyPicture(p.size.width, p.size.height);
        std::ptrdiff_t stride = 0;
        const std::vector<uint8_t> bgr = bottomUpBgr(rgb, p.size, stride);
        const RgbRows rows{p.size.width, p.size.height, bgr.data() + (p.size.height - 1) * stride, -stride,
                           TripleOrder::Bgr};
        if (p.size.width > JPEG_MAX_DIMENSION) {
            EXPECT_THROW(compressor.compress(rows, p.quality), JpegError);
            continue;
        }
        const std::vector<uint8_t> alone = CompressJpeg(rows, p.quality);
        // The result is a view, not a vector, so it is copied and compared before the compressor
        // is used again.
        const std::span<const uint8_t> reused = compressor.compress(rows, p.quality);
        EXPECT_EQ(std::vector<uint8_t>(reused.begin(), reused.end()), alone);
    }
}

}  // namespace
}  // namespace avi2orv
