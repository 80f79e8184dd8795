#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/rgb_frames.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using decoder::AviFile;
using decoder::VideoSource;

namespace {

// Clips made by FFmpeg's encoders into AVI, and what FFmpeg's command line
// makes of them when told their colours explicitly. Pictures at least 1280
// wide or over 576 lines tall are HD, the rest SD.
struct Case {
    const char* name;
    int width, height;
    const char* encoding;  // the encoder and its tags
    const char* oracle;    // the filters that convert the decoded pictures to RGB
    // Where the oracle sees the picture cropped (to an even size, for zscale):
    // the size it sees. Compared where the crop's edge is not in reach of
    // chroma interpolation, two pixels in.
    int cropWidth = 0, cropHeight = 0;
    const char* container = "avi";
};

int oracleWidth(const Case& c) { return c.cropWidth ? c.cropWidth : c.width; }
int oracleHeight(const Case& c) { return c.cropHeight ? c.cropHeight : c.height; }

// The part of an RGB picture `width` wide that is compared with the oracle's.
std::vector<uint8_t> compared(const std::vector<uint8_t>& rgb, int width, const Case& c)
{
    if (!c.cropWidth) return rgb;
    std::vector<uint8_t> out;
    for (int y = 0; y < c.cropHeight - 2; ++y)
        for (int x = 0; x < (c.cropWidth - 2) * 3; ++x) out.push_back(rgb[size_t(y) * size_t(width) * 3 + size_t(x)]);
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Three pictures of FFmpeg's colourful test source; made from RGB, so that
// odd sizes stay odd.
std::string source(const Case& c)
{
    return "-f lavfi -i testsrc2=s=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           ":r=25:d=0.12,format=rgb24 ";
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::vector<std::vector<uint8_t>> oracleFrames(const testing_support::TempDir& dir, const std::string& clip, const Case& c)
{
    const std::string raw = dir.file("oracle.rgb");
    const bool onDevice = std::string(c.oracle).starts_with("hwupload");
    run(std::string("ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 ") + (onDevice ? "-init_hw_device vulkan:llvmpipe " : "") +
        "-i '" + clip + "' -vf '" + c.oracle +
        "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough '" + raw + "'");
    std::vector<std::vector<uint8_t>> out;
    for (const std::vector<uint8_t>& frame : rgb_frames::read(raw, oracleWidth(c), oracleHeight(c)))
        out.push_back(compared(frame, oracleWidth(c), c));
    return out;
}

std::vector<uint8_t> asRgb(const decoder::DibImage& image) { return rgb_frames::of(image); }

// The rows toRows hands out, band by band, as RGB.
std::vector<uint8_t> bandsAsRgb(const decoder::DecodedFrame& frame)
{
    std::vector<uint8_t> out;
    const bool converted = frame.toRows([&](const uint8_t* top, int32_t rows, std::ptrdiff_t stride) {
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < frame.width(); ++x)
                for (int c = 2; c >= 0; --c) out.push_back(top[stride * y + 3 * x + c]);
    });
    return converted ? out : std::vector<uint8_t>{};
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

constexpr const char* kX264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
// HDR as a player shows it: FFmpeg's libplacebo filter on the Vulkan device
// (Mesa's software one here), the BT.2390 curve on the brightest component,
// out-of-gamut colours desaturated, gamma 2.2; the same library doing the
// same work, so byte for byte.
#define AS_PLAYER                                                                                       \
    "hwupload,libplacebo=colorspace=gbr:color_primaries=bt709:color_trc=bt470m:range=pc:format=bgra:"   \
    "tonemapping=bt.2390:tonemapping_mode=max:gamut_mode=desaturate:peak_detect=0:dithering=none,"      \
    "hwdownload,format=bgra"
#define X265_HDR(transfer, extra)                                                                  \
    "-c:v libx265 -pix_fmt yuv420p10le -tag:v HEVC -x265-params 'log-level=none:colorprim=bt2020:" \
    "colormatrix=bt2020nc:transfer=" transfer extra "'"

const Case kCases[] = {
    // 8 bits a sample: swscale, as the command line's scale filter told the colours.
    {"h264_untagged_hd_by_width", 1280, 64, kX264, "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    {"h264_untagged_hd_by_height", 320, 578, kX264, "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    {"h264_untagged_625_lines", 720, 576, kX264, "scale=in_color_matrix=bt601:in_range=tv:flags=bicubic"},
    {"h264_untagged_sd", 64, 48, kX264, "scale=in_color_matrix=bt601:in_range=tv:flags=bicubic"},
    {"h264_bt601_tag_wins_at_hd", 1280, 64, "-c:v libx264 -pix_fmt yuv420p -colorspace smpte170m",
     "scale=in_color_matrix=bt601:in_range=tv:flags=bicubic"},
    {"h264_bt709_tag_wins_at_sd", 64, 48, "-c:v libx264 -pix_fmt yuv420p -colorspace bt709",
     "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    {"h264_full_range", 64, 48, "-c:v libx264 -pix_fmt yuv420p -color_range pc -colorspace bt709",
     "scale=in_color_matrix=bt709:in_range=pc:flags=bicubic"},
    {"h264_444_untagged_hd", 1280, 32, "-c:v libx264 -pix_fmt yuv444p",
     "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    {"ffv1_422_untagged_hd", 1280, 33, "-c:v ffv1 -pix_fmt yuv422p",
     "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    // JPEG in AVI is full-range BT.601 whatever its size, as JFIF says.
    {"mjpeg_hd", 1280, 64, "-c:v mjpeg -pix_fmt yuvj420p", "scale=in_color_matrix=bt601:in_range=pc:flags=bicubic"},
    // Interlaced 4:2:0: each field's chroma rows for its own rows.
    {"h264_interlaced", 64, 48, "-c:v libx264 -pix_fmt yuv420p -flags +ildct+ilme",
     "scale=interl=1:in_color_matrix=bt601:in_range=tv:flags=bicubic"},
    {"mpeg2_interlaced_hd", 1280, 96, "-c:v mpeg2video -pix_fmt yuv420p -flags +ildct+ilme -top 1",
     "scale=interl=1:in_color_matrix=bt709:in_range=tv:flags=bicubic"},
    // Deeper samples: zimg, as the command line's zscale filter told the colours.
    {"h264_10bit_untagged_hd", 1280, 32, "-c:v libx264 -pix_fmt yuv420p10le",
     "zscale=min=709:rin=limited:cin=left,format=gbrp"},
    {"hevc_10bit_bt709_sd", 64, 48, "-c:v libx265 -pix_fmt yuv420p10le -tag:v HEVC -x265-params log-level=none -colorspace bt709",
     "zscale=min=709:rin=limited:cin=left,format=gbrp"},
    {"prores_422_10bit", 64, 48, "-c:v prores_ks -pix_fmt yuv422p10le", "zscale=min=470bg:rin=limited:cin=left,format=gbrp"},
    {"ffv1_444_12bit", 64, 48, "-c:v ffv1 -pix_fmt yuv444p12le", "zscale=min=470bg:rin=limited,format=gbrp"},
    {"h264_10bit_full_range", 64, 48, "-c:v libx264 -pix_fmt yuv422p10le -color_range pc -colorspace bt709",
     "zscale=min=709:rin=full:cin=left,format=gbrp"},
    // An odd size, which zscale refuses: against its even part.
    {"ffv1_10bit_odd", 63, 37, "-c:v ffv1 -pix_fmt yuv420p10le",
     "crop=62:36:0:0,zscale=min=470bg:rin=limited:cin=left,format=gbrp", 62, 36},
    // BT.2020 SDR: the primaries adapted to BT.709's.
    {"hevc_bt2020_sdr_10bit", 64, 48, X265_HDR("bt2020-10", ""),
     "zscale=min=2020_ncl:rin=limited:cin=left:pin=2020:tin=2020_10:p=709:t=709,format=gbrp"},
    {"h264_bt2020_sdr_8bit", 64, 48,
     "-c:v libx264 -pix_fmt yuv420p -colorspace bt2020nc -color_primaries bt2020 -color_trc bt2020-10",
     "zscale=min=2020_ncl:rin=limited:cin=left:pin=2020:tin=2020_10:p=709:t=709,format=gbrp"},
    // HDR: the peak from the content's light level, else the mastering
    // display's, else the transfer's own (1000 cd/m² for HLG).
    {"hevc_pq_max_cll", 128, 64,
     X265_HDR("smpte2084", ":hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                           "L(40000000,50):max-cll=1000,400"),
     AS_PLAYER},
    {"hevc_pq_mastering_only", 128, 64,
     X265_HDR("smpte2084", ":hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                           "L(40000000,50)"),
     AS_PLAYER},
    {"hevc_hlg", 128, 64, X265_HDR("arib-std-b67", ""), AS_PLAYER},
    {"hevc_hlg_422_12bit", 64, 48,
     "-c:v libx265 -pix_fmt yuv422p12le -tag:v HEVC -x265-params 'log-level=none:colorprim=bt2020:"
     "colormatrix=bt2020nc:transfer=arib-std-b67'",
     AS_PLAYER},
    // An odd size, tagged HDR by its container alone.
    {"ffv1_pq_odd_by_matroska", 63, 37,
     "-c:v ffv1 -pix_fmt yuv420p10le -color_trc smpte2084 -color_primaries bt2020 -colorspace bt2020nc", AS_PLAYER,
     0, 0, "mkv"},
    // Tags the container alone carries, where the bitstream has no room for them.
    {"ffv1_tagged_by_matroska", 1280, 32, "-c:v ffv1 -pix_fmt yuv420p -colorspace smpte170m -color_range pc",
     "scale=in_color_matrix=bt601:in_range=pc:flags=bicubic", 0, 0, "mkv"},
    {"ffv1_interlaced_by_matroska", 64, 48, "-c:v ffv1 -pix_fmt yuv420p -field_order tt",
     "scale=interl=1:in_color_matrix=bt601:in_range=tv:flags=bicubic", 0, 0, "mkv"},
};

class Colours : public ::testing::TestWithParam<Case> {};

// Every frame, whole and band by band, is byte for byte what the command line
// makes of it with the colours the picture's tags give, or as players guess them.
TEST_P(Colours, EveryFrameIsTheOraclesPicture)
{
    const Case& c = GetParam();
    testing_support::TempDir dir;
    const std::string clip = dir.file(std::string("clip.") + c.container);
    run("ffmpeg -nostdin -v error -y " + source(c) + c.encoding + " '" + clip + "'");
    const auto expected = oracleFrames(dir, clip, c);
    ASSERT_EQ(expected.size(), 3u);
    VideoSource source(decoder::MediaFile::open(clip));
    for (int n = 0; n < 3; ++n) {
        auto image = source.frame(n);
        ASSERT_NE(image, nullptr) << n;
        EXPECT_EQ(largestDifference(compared(asRgb(*image), c.width, c), expected[size_t(n)]), 0) << "frame " << n;
        auto decoded = source.decoded(n);
        ASSERT_NE(decoded, nullptr) << n;
        EXPECT_EQ(largestDifference(compared(bandsAsRgb(*decoded), c.width, c), expected[size_t(n)]), 0)
            << "bands of frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Colours, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A container's tags count where the picture's bitstream says nothing, and
// only there; pictures converted before they came are not kept.
TEST(ContainerColours, FillInWhatThePictureDoesNotSay)
{
    testing_support::TempDir dir;
    const Case untagged{"untagged", 1280, 64, kX264, "scale=in_color_matrix=bt601:in_range=pc:flags=bicubic"};
    const Case tagged{"tagged", 64, 48, "-c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_range tv",
                      "scale=in_color_matrix=bt709:in_range=tv:flags=bicubic"};
    for (const bool pictureTagged : {false, true}) {
        const Case& c = pictureTagged ? tagged : untagged;
        const std::string clip = dir.file(std::string(c.name) + ".avi");
        run("ffmpeg -nostdin -v error -y " + source(c) + c.encoding + " '" + clip + "'");
        const auto expected = oracleFrames(dir, clip, c);
        VideoSource source(std::make_shared<AviFile>(clip));
        auto before = source.frame(0);
        ASSERT_NE(before, nullptr);
        source.setContainerColours({.matrix = 6, .fullRange = true});
        auto image = source.frame(0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(largestDifference(asRgb(*image), expected[0]), 0) << c.name;
        EXPECT_EQ(asRgb(*before) == asRgb(*image), pictureTagged) << c.name;
        EXPECT_EQ(largestDifference(bandsAsRgb(*source.decoded(1)), expected[1]), 0) << c.name;
    }
}

}  // namespace
