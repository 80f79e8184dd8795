#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/rgb_frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A machine without a Vulkan driver still gets HDR stills, tone-mapped by
// FFmpeg's documented filters from the peak the metadata give: byte for byte
// what the command line makes with them. Its own program, so that no picture
// converted before has made the device.
TEST(ToneMappingWithoutVulkan, UsesFfmpegsFilters)
{
    const testing_support::ScopedEnv noDriver("VK_ICD_FILENAMES", "/nonexistent/icd.json");
    testing_support::TempDir dir;
    const std::string clip = dir.file("pq.avi"), raw = dir.file("oracle.rgb");
    run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=128x64:r=25:d=0.08,format=rgb24 -c:v libx265 "
        "-pix_fmt yuv420p10le -tag:v HEVC -x265-params 'log-level=none:colorprim=bt2020:colormatrix=bt2020nc:"
        "transfer=smpte2084:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
        "L(40000000,50):max-cll=1000,400' '" + clip + "'");
    run("ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i '" + clip +
        "' -vf 'zscale=min=2020_ncl:rin=limited:cin=left:pin=2020:tin=smpte2084:t=linear:npl=203,format=gbrpf32le,"
        "zscale=p=709,tonemap=tonemap=mobius:desat=0.5:peak=4.926108,zscale=pin=709:tin=linear:t=bt470m:r=full,"
        "format=gbrp' -f rawvideo -pix_fmt rgb24 '" + raw + "'");
    const auto expected = rgb_frames::read(raw, 128, 64);
    ASSERT_EQ(expected.size(), 2u);
    decoder::VideoSource source(decoder::MediaFile::open(clip));
    for (int n = 0; n < 2; ++n) {
        auto image = source.frame(n);
        ASSERT_NE(image, nullptr) << n;
        EXPECT_TRUE(rgb_frames::of(*image) == expected[size_t(n)]) << "frame " << n;
    }
}

}  // namespace
