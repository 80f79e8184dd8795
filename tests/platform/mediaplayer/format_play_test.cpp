// Plays of MP4, Matroska, MPEG-TS and MOV files with sound, into a port of
// the tests' own: the port is made at the sound's rate, and it takes the sound
// of the play's span as FFmpeg's command line decodes it on the file's clock.
#include "platform/decoder/media_file.h"
#include "platform/decoder/video_source.h"
#include "tests/platform/mediaplayer/play_recorder.h"
#include "tests/platform/mediaplayer/player_fixture.h"
#include "tests/platform/mediaplayer/recording_port.h"
#include "tests/platform/mediaplayer/sound_error.h"
#include "tests/support/fixtures/ffmpeg_tool.h"
#include "tests/support/fixtures/format_clip.h"
#include "tests/support/fixtures/reference_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace avi2orv;
using decoder::PcmFormat;
using decoder::SampleType;
using fixtures::FormatClip;
using mediaplayer_test::Recording;

namespace {

constexpr size_t kBlock = 480;
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-bf", "2", "-g", "12"};

struct FormatSpanCase {
    const char* name;
    FormatClip clip;
    int32_t from;        // the position played from
    double tolerance;    // of the error against the reference's level
};

void PrintTo(const FormatSpanCase& c, std::ostream* os) { *os << c.name; }

class FormatSpans : public testing::TestWithParam<FormatSpanCase> {};

// A play from position p gives the port the sound from frame p - 1's place on
// the file's time line on, to the end of the pictures.
TEST_P(FormatSpans, APlayGivesThePortTheSoundOfItsSpan)
{
    const FormatSpanCase& c = GetParam();
    mediaplayer_test::PlayerFixture f;
    const std::string path = f.dir.file(c.clip.file);
    fixtures::writeFormatClip(path, c.clip);
    auto recording = std::make_shared<Recording>();
    const PcmFormat format{48000, 2, SampleType::Float};
    int askedRate = 0;
    f.player.device().setAudioPorts([&](int rate) {
        askedRate = rate;
        return std::make_unique<mediaplayer_test::RecordingPort>(recording, format, kBlock, 1.0);
    });
    f.open(path);
    ASSERT_TRUE(f.player.device().hasSound());
    EXPECT_EQ(askedRate, c.clip.sampleRate);
    const int32_t length = f.player.Length();
    f.player.Seek(c.from);
    f.player.Play();
    ASSERT_TRUE(f.waitForStop());
    EXPECT_EQ(f.player.Position(), length);
    ASSERT_EQ(recording->starts, 1);

    decoder::VideoSource pictures(decoder::MediaFile::open(path));
    const double from = pictures.timelineSeconds(std::max(c.from, 1) - 1);
    const auto span = int64_t(std::llround(double(length - std::max(c.from, 1) + 1) / fixtures::kClipFps * format.sampleRate));
    const std::vector<uint8_t> heard = recording->play(0);
    const auto frames = int64_t(heard.size() / format.bytesPerFrame());
    EXPECT_GE(frames, span);
    EXPECT_LE(frames, span + 2 * int64_t(kBlock));

    // Matroska's stamps, where a play starts, are whole milliseconds.
    const fixtures::ReferenceSound ref = fixtures::timelineSound(path, format.sampleRate, 2, "flt");
    EXPECT_LT(mediaplayer_test::relativeError(heard, ref, std::llround(from * format.sampleRate), format.sampleRate / 1000),
              c.tolerance)
        << "from " << from << " s";
}

FormatClip clip(const char* file, std::vector<std::string> video, std::vector<std::string> sound, int rate = 48000,
                int channels = 2)
{
    return {.file = file, .video = std::move(video), .sound = std::move(sound), .sampleRate = rate, .channels = channels};
}

INSTANTIATE_TEST_SUITE_P(
    Files, FormatSpans,
    testing::Values(
        FormatSpanCase{"PcmInMovFromTheMiddle", clip("clip.mov", kH264, {"-c:a", "pcm_s16le"}), 31, 1e-6},
        // Decoded from the start, as the reference is.
        FormatSpanCase{"AacInMp4FromTheStart", clip("clip.mp4", kH264, {"-c:a", "aac"}), 1, 1e-6},
        // Pictures and sound from 1.4 s on, the sound a little earlier.
        FormatSpanCase{"Ac3InTsFromTheStart", clip("clip.ts", kH264, {"-c:a", "ac3"}), 1, 0.05},
        FormatSpanCase{"OpusInMkvFromTheMiddle", clip("clip.mkv", kH264, {"-c:a", "libopus"}), 50, 0.05},
        // The resampler begins where the play does, the reference's at the
        // start: their samples may lie up to half a sample apart.
        FormatSpanCase{"Mp3InTsResampled", clip("clip.ts", kH264, {"-c:a", "libmp3lame"}, 44100, 1), 40, 0.05}),
    [](const testing::TestParamInfo<FormatSpanCase>& c) { return std::string(c.param.name); });

// A phone's recording at a rate that varies: each picture is handed out when
// the sound heard reaches its place on the file's time line, not at the
// average rate's count (half the pictures at 12.5 a second, then half at 50,
// would be up to a second early).
TEST(VariableRate, EachPictureIsHandedOutAtItsPlaceInTheSound)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("phone.mkv");
    fixtures::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=3", "-f", "lavfi", "-i", "sine=f=440:d=3.2:r=48000",
                         "-vf", "setpts='if(lt(N,25),N*0.08,2+(N-25)*0.02)/TB'", "-fps_mode", "passthrough", "-c:v",
                         "libx264", "-c:a", "aac", path});
    decoder::VideoSource pictures(decoder::MediaFile::open(path));
    ASSERT_TRUE(pictures.info().variableRate);
    const PcmFormat format{48000, 2, SampleType::Float};

    mediaplayer_test::Play play(path, format, false);
    ASSERT_TRUE(play.sound);
    ASSERT_GT(play.handouts.size(), size_t(60)) << "pictures dropped";
    std::vector<double> drift;
    for (const mediaplayer_test::Handout& h : play.handouts)
        drift.push_back(std::abs(double(h.heard) / format.sampleRate -
                                 (pictures.timelineSeconds(h.frame) - pictures.timelineSeconds(0))));
    std::sort(drift.begin(), drift.end());
    // Pictures late for a moment on this busy machine count by the median.
    EXPECT_LT(drift[drift.size() / 2], 0.020);
    EXPECT_LT(drift[drift.size() * 9 / 10], 0.040);
}

}  // namespace
