#include "platform/decoder/decoder_error.h"
#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/rgb_frames.h"
#include "tests/support/fixtures/avi_writer.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>

using decoder::AviFile;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

// Every frame as `ffmpeg -i x.avi -pix_fmt rgb24` gives it: RGB rows, top first.
std::vector<std::vector<uint8_t>> commandLineFrames(const testing_support::TempDir& dir, const std::string& clip,
                                                    int width, int height)
{
    const std::string raw = dir.file("frames.rgb");
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + clip + "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough '" + raw + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    return rgb_frames::read(raw, width, height);
}

std::vector<uint8_t> asRgb(const decoder::DibImage& image) { return rgb_frames::of(image); }

struct Case {
    const char* name;
    FixtureSpec spec;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

FixtureSpec other(const char* encoder, const char* fourcc, const char* pixelFormat, int width, int height)
{
    return {.codec = Codec::Other, .width = width, .height = height, .frames = 6, .encoder = encoder, .fourcc = fourcc,
            .pixelFormat = pixelFormat};
}

const Case kCases[] = {
    {"mjpeg_odd_420", {.codec = Codec::Mjpeg, .width = 63, .height = 37, .frames = 6}},
    {"mjpeg_odd_width", {.codec = Codec::Mjpeg, .width = 63, .height = 36, .frames = 6}},
    {"ffv1_odd_420", other("ffv1", "FFV1", "yuv420p", 63, 37)},
    {"ffv1_odd_height_420", other("ffv1", "FFV1", "yuv420p", 64, 37)},
    {"ffv1_odd_422", other("ffv1", "FFV1", "yuv422p", 63, 37)},
    {"ffv1_odd_444", other("ffv1", "FFV1", "yuv444p", 63, 37)},
    {"h264_even", {.codec = Codec::H264, .frames = 6, .bframes = 2}},
    {"h264_bt709", {.codec = Codec::H264, .frames = 6, .bframes = 2, .bt709 = true}},
    {"mpeg4", {.codec = Codec::Mpeg4, .width = 62, .height = 38, .frames = 6, .bframes = 2}},
};

class CommandLineColours : public ::testing::TestWithParam<Case> {};

// Every frame is, byte for byte, what FFmpeg's command line gives for it.
TEST_P(CommandLineColours, EveryFrameIsTheCommandLinesRgb24)
{
    const FixtureSpec& spec = GetParam().spec;
    testing_support::TempDir dir;
    const std::string clip = dir.file("clip.avi");
    fixtures::writeAvi(clip, spec);
    const auto expected = commandLineFrames(dir, clip, spec.width, spec.height);
    // Has to hold before the loop, which indexes expected by frame.
    ASSERT_EQ(expected.size(), size_t(spec.frames));
    VideoSource source(std::make_shared<AviFile>(clip));
    for (int n = 0; n < spec.frames; ++n) {
        auto image = source.frame(n);
        ASSERT_NE(image, nullptr) << n;
        EXPECT_TRUE(asRgb(*image) == expected[size_t(n)]) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CommandLineColours, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An uncompressed stream of pattern pictures as a writer stores it.
struct RawStream {
    uint32_t code;
    uint16_t bits;
    int width, height;
    bool topDown = false;   // the rows' order; a bitmap says so by a negative height
    bool redFirst = false;  // each pixel's bytes red, green, blue rather than blue first
    bool tightRows = false;  // rows not padded to 4 bytes
    std::optional<uint32_t> imageSize{};  // biSizeImage, where it is not what the rows take
    bool negativeHeight = false;
};

std::string rawClip(const testing_support::TempDir& dir, const std::string& name, const RawStream& r, int frames)
{
    fixtures::AviLayout layout;
    layout.width = uint32_t(r.width);
    layout.height = uint32_t(r.height);
    fixtures::AviStream video{"vids", 0, 1, 25, 0, 0, {}, "db"};
    const size_t bytes = r.bits / 8, stride = r.tightRows ? size_t(r.width) * bytes : ((size_t(r.width) * r.bits + 31) / 32) * 4;
    video.format = fixtures::bitmapInfo(r.width, r.negativeHeight ? -r.height : r.height, r.bits, r.code);
    const uint32_t imageSize = r.imageSize.value_or(uint32_t(stride * size_t(r.height)));
    for (int i = 0; i < 4; ++i) video.format[size_t(20 + i)] = uint8_t(imageSize >> (8 * i));
    layout.streams.push_back(video);
    for (int f = 0; f < frames; ++f) {
        const std::vector<uint8_t> rgb = fixtures::patternRgb(f, r.width, r.height);
        std::vector<uint8_t> rows(stride * size_t(r.height), 0);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                for (int c = 0; c < 3; ++c)
                    rows[size_t(r.topDown ? y : r.height - 1 - y) * stride + size_t(x) * bytes + size_t(c)] =
                        rgb[(size_t(y) * size_t(r.width) + size_t(x)) * 3 + size_t(r.redFirst ? c : 2 - c)];
        layout.chunks.push_back({0, rows, true});
    }
    const std::string path = dir.file(name);
    fixtures::writeFile(path, fixtures::writeAvi(layout));
    return path;
}

constexpr uint32_t kUnknownCode = fixtures::fourcc("\x18" "XYZ");

// Plain pixels under a code no decoder knows are read as uncompressed when
// the header's bit count and image size say so, and refused otherwise.
TEST(OddCodes, PlainPixelsAreReadWhereTheHeaderSaysSo)
{
    testing_support::TempDir dir;
    const int width = 33, height = 21, frames = 3;
    for (uint16_t bits : {24, 32}) {
        VideoSource source(std::make_shared<AviFile>(rawClip(dir, "odd.avi", {kUnknownCode, bits, width, height}, frames)));
        EXPECT_EQ(source.info().codec, "rawvideo");
        for (int f = 0; f < frames; ++f) {
            auto image = source.frame(f);
            ASSERT_NE(image, nullptr) << bits << " bits, frame " << f;
            const std::vector<uint8_t> rgb = fixtures::patternRgb(f, width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(image->topRow(y)[3 * x + c], rgb[size_t(y * width + x) * 3 + size_t(2 - c)])
                            << bits << " bits, frame " << f << ", pixel " << x << "," << y;
        }
    }
    const uint32_t rows24 = ((width * 24 + 31) / 32) * 4 * height;
    for (std::optional<uint32_t> size : {std::optional<uint32_t>(rows24 + 4), std::optional<uint32_t>(0)}) {
        const RawStream odd{kUnknownCode, 24, width, height, false, false, false, size};
        EXPECT_THROW(VideoSource(std::make_shared<AviFile>(rawClip(dir, "odd.avi", odd, 1))), decoder::NoVideoError);
    }
    EXPECT_THROW(VideoSource(std::make_shared<AviFile>(rawClip(dir, "odd.avi", {kUnknownCode, 16, width, height}, 1))),
                 decoder::NoVideoError);
}

struct MPlayerCode {
    const char* name;
    RawStream stream;
};

void PrintTo(const MPlayerCode& c, std::ostream* os) { *os << c.name; }

// MEncoder's raw video is named by MPlayer's own codes of packed RGB (its
// BGR24 is 0x18 'R' 'G' 'B') and stored as MPlayer keeps a picture, top row
// first under a positive height, rows padded or not as the image size says.
const MPlayerCode kMPlayerCodes[] = {
    {"bgr24", {fixtures::fourcc("\x18" "RGB"), 24, 32, 20, true}},
    {"bgr24_odd_width_tight_rows", {fixtures::fourcc("\x18" "RGB"), 24, 33, 21, true, false, true}},
    {"bgr24_odd_width_padded_rows", {fixtures::fourcc("\x18" "RGB"), 24, 33, 21, true}},
    {"rgb24", {fixtures::fourcc("\x18" "BGR"), 24, 33, 21, true, true, true}},
    {"bgr32", {fixtures::fourcc("\x20" "RGB"), 32, 33, 21, true}},
    {"rgb32", {fixtures::fourcc("\x20" "BGR"), 32, 33, 21, true, true}},
};

class MEncoderRaw : public ::testing::TestWithParam<MPlayerCode> {};

// Each frame is what FFmpeg's command line reads from the same picture
// stored as a top-down bitmap.
TEST_P(MEncoderRaw, ComesOutAsItsWriterStoredIt)
{
    const RawStream& r = GetParam().stream;
    testing_support::TempDir dir;
    const int frames = 3;
    const std::string bitmap =
        rawClip(dir, "bitmap.avi", {0, 24, r.width, r.height, true, false, false, std::nullopt, true}, frames);
    const auto expected = commandLineFrames(dir, bitmap, r.width, r.height);
    ASSERT_EQ(expected.size(), size_t(frames));
    VideoSource source(std::make_shared<AviFile>(rawClip(dir, "mencoder.avi", r, frames)));
    for (int n = 0; n < frames; ++n) {
        auto image = source.frame(n);
        ASSERT_NE(image, nullptr) << n;
        EXPECT_TRUE(asRgb(*image) == expected[size_t(n)]) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, MEncoderRaw, ::testing::ValuesIn(kMPlayerCodes),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
