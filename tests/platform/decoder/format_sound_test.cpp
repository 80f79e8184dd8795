// The sound of MP4, MOV, Matroska, WebM, MPEG-TS and MPEG-PS files against
// FFmpeg's command line, on the time line the pictures lie on.
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/ffmpeg_log.h"
#include "platform/decoder/media_file.h"
#include "platform/decoder/sound/audio_source.h"
#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/sound_fit.h"
#include "tests/support/fixtures/ffmpeg_tool.h"
#include "tests/support/fixtures/format_clip.h"
#include "tests/support/fixtures/reference_sound.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <map>
#include <memory>
#include <random>

using decoder::AudioSource;
using decoder::MediaFile;
using decoder::PcmFormat;
using decoder::SampleType;
using fixtures::FormatClip;
using sound_test::expectFits;
using sound_test::fit;
using sound_test::sampleAt;

namespace {

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-bf", "2", "-g", "12"};
const std::vector<std::string> kH264OneKeyframe = {"-c:v", "libx264", "-bf", "2"};

struct ClipCase {
    const char* name;
    FormatClip clip;
    // Decoders with a random state (AC-3's dither, AAC's noise substitution,
    // Opus's folding) give other values after a seek than a decode from the
    // start does, within their own noise.
    bool exactAfterSeek = false;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

std::vector<ClipCase> clipCases()
{
    const std::vector<std::string> aac = {"-c:a", "aac", "-b:a", "128k"};
    const std::vector<std::string> opus = {"-c:a", "libopus", "-b:a", "96k"};
    const std::vector<std::string> ac3 = {"-c:a", "ac3", "-b:a", "192k"};
    std::vector<ClipCase> out{
        // Priming samples cut by the edit list.
        {"AacInMp4", {.file = "clip.mp4", .video = kH264, .sound = aac}},
        // A cut by stream copy: the edit lists of both streams begin inside a packet.
        {"AacInMp4CutByStreamCopy", {.file = "clip.mp4", .video = kH264, .sound = aac, .remux = {"-ss", "0.4"}}},
        {"AacInMp4SoundStartsLater", {.file = "clip.mp4", .video = kH264, .sound = aac, .soundLate = 0.6}},
        {"OpusInWebm",
         {.file = "clip.webm", .video = {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-g", "12"}, .sound = opus}},
        // Cue points for the pictures only, and a single one of them.
        {"OpusInMkvOneKeyframe", {.file = "clip.mkv", .video = kH264OneKeyframe, .sound = opus}},
        {"OpusInMkvCutOff", {.file = "clip.mkv", .video = kH264, .sound = opus, .keep = 0.6}},
        {"Ac3InTs", {.file = "clip.ts", .video = kH264, .sound = ac3}},
        {"Ac3InTsWithAGap", {.file = "clip.ts", .video = kH264, .sound = ac3, .soundFilter = "aselect='not(between(t,2,2.5))'"}},
        {"Ac3InTsDamaged", {.file = "clip.ts", .video = kH264, .sound = ac3, .damageAt = 0.5}},
        {"Mp3InTs", {.file = "clip.ts", .video = kH264, .sound = {"-c:a", "libmp3lame", "-b:a", "64k"}, .sampleRate = 44100,
                     .channels = 1}, true},
        {"PcmInMov", {.file = "clip.mov", .video = kH264, .sound = {"-c:a", "pcm_s16le"}, .sampleRate = 44100}, true},
        {"Mp2InMpegPs", {.file = "clip.mpg", .video = {"-c:v", "mpeg2video", "-g", "12"}, .sound = {"-c:a", "mp2", "-b:a", "192k"}},
         false},
    };
    return out;
}

// Each case's clip and its reference, made once by the test process.
struct Made {
    testing_support::TempDir dir;
    std::string path;
    fixtures::ReferenceSound ref;
};

const Made& made(const ClipCase& c)
{
    static std::map<std::string, std::unique_ptr<Made>> all;
    std::unique_ptr<Made>& m = all[c.name];
    if (!m) {
        decoder::silenceFfmpegLog();
        m = std::make_unique<Made>();
        m->path = m->dir.file(c.clip.file);
        fixtures::writeFormatClip(m->path, c.clip);
        m->ref = fixtures::timelineSound(m->path, c.clip.sampleRate, c.clip.channels, "s16");
    }
    return *m;
}

class FormatSounds : public testing::TestWithParam<ClipCase> {
protected:
    const Made& made_ = made(GetParam());
    const int rate_ = GetParam().clip.sampleRate;
    const int channels_ = GetParam().clip.channels;

    AudioSource source() const { return AudioSource(MediaFile::open(made_.path), PcmFormat{rate_, channels_, SampleType::Int16}); }
    std::vector<uint8_t> read(AudioSource& s, size_t frames) const
    {
        std::vector<uint8_t> out(frames * s.format().bytesPerFrame());
        s.read(out.data(), frames);
        return out;
    }
};

// Read from the start, every sample is FFmpeg's, at its place, and after the
// end there is silence.
TEST_P(FormatSounds, FromTheStartEqualsFfmpeg)
{
    const fixtures::ReferenceSound& ref = made_.ref;
    ASSERT_GT(ref.frames(), size_t(rate_));
    AudioSource s = source();
    EXPECT_EQ(s.info().sampleRate, rate_);
    EXPECT_EQ(s.info().channels, channels_);
    const std::vector<uint8_t> all = read(s, ref.frames() + size_t(rate_) / 2);
    const std::vector<uint8_t> head(all.begin(), all.begin() + ptrdiff_t(ref.pcm.size()));
    const sound_test::Fit f = fit(head, ref, 0, 0);
    EXPECT_EQ(f.differing, 0u) << "relative error " << f.relativeError;
    EXPECT_TRUE(std::all_of(all.begin() + ptrdiff_t(ref.pcm.size()), all.end(), [](uint8_t b) { return b == 0; }));
}

// A seek anywhere, backwards or forwards, reads what FFmpeg's decode from the
// start has there.
TEST_P(FormatSounds, SeeksLandOnFfmpegsSamples)
{
    const unsigned seed = 20260115u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fixtures::ReferenceSound& ref = made_.ref;
    const double end = double(ref.frames()) / rate_;
    std::uniform_real_distribution<double> anywhere(0, end + 0.2);
    const size_t span = size_t(rate_) / 4;
    // Matroska's stamps are whole milliseconds.
    const int64_t maxShift = rate_ / 1000;
    AudioSource s = source();
    for (int i = 0; i < 8; ++i) {
        const double t = anywhere(random);
        const int64_t at = std::llround(t * rate_);
        s.seek(t);
        const sound_test::Fit f = fit(read(s, span), ref, at, maxShift);
        expectFits(f, t, maxShift, GetParam().exactAfterSeek);
        EXPECT_EQ(s.position(), at + int64_t(span));
    }
}

// The sound starts with the picture that turns white, where the pictures'
// time line puts it: within a quarter of a frame, and what the writers put
// between the two (Matroska's moves the pictures by Opus's pre-skip, rounded
// up to 7 ms).
TEST_P(FormatSounds, TheSoundStartsWithItsPicture)
{
    const std::shared_ptr<const MediaFile> file = MediaFile::open(made_.path);
    decoder::VideoSource pictures(file);
    int32_t white = -1;
    for (int32_t n = 0; n < pictures.info().frameCount && white < 0; ++n)
        if (auto p = pictures.frame(n); p && p->bits()[0] > 128) white = n;
    ASSERT_GE(white, 0);
    const double shown = pictures.timelineSeconds(white) + GetParam().clip.soundLate;

    AudioSource s(file, PcmFormat{rate_, channels_, SampleType::Int16});
    s.seek(shown - 0.1);
    const std::vector<uint8_t> pcm = read(s, size_t(rate_) / 5);
    int64_t onset = -1;
    for (int64_t i = 0; i < rate_ / 5 && onset < 0; ++i)
        if (std::abs(sampleAt(pcm, i * channels_)) > 0.2 * 32767) onset = i;
    const std::string where = "picture " + std::to_string(white) + " at " + std::to_string(shown) + " s";
    ASSERT_GE(onset, 0) << where;
    EXPECT_NEAR(double(onset) / rate_ - 0.1, 0, 0.010) << where;
}

INSTANTIATE_TEST_SUITE_P(Writers, FormatSounds, testing::ValuesIn(clipCases()),
                         [](const testing::TestParamInfo<ClipCase>& c) { return std::string(c.param.name); });

TEST(FormatSound, AFileWithoutSoundIsRefusedAsNoAudio)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("silent.mp4");
    fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=black:s=64x48:r=25:d=1", "-c:v", "libx264", path});
    const std::shared_ptr<const MediaFile> file = MediaFile::open(path);
    EXPECT_FALSE(file->hasAudio());
    EXPECT_THROW(AudioSource(file, PcmFormat{}), decoder::NoAudioError);
}

// Transport streams joined end to end (a recorder that went on into another
// programme, chunks of a camcorder put together): the second one's clock
// begins over an hour earlier. The sound follows on across the jump, with
// nothing lost or put between, as ffmpeg's command line plays it.
TEST(FormatSound, FollowsOnWhereATransportStreamsClockJumps)
{
    testing_support::TempDir dir;
    const std::vector<std::string> sound = {"-c:a", "ac3"};
    std::vector<uint8_t> joined;
    for (const char* offset : {"5000", "0"}) {
        FormatClip part{.file = std::string("part") + offset + ".ts", .video = kH264, .sound = sound};
        part.sound.insert(part.sound.end(), {"-output_ts_offset", offset});
        const std::string path = dir.file(part.file);
        fixtures::writeFormatClip(path, part);
        std::ifstream in(path, std::ios::binary);
        joined.insert(joined.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string path = dir.file("joined.ts");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(joined.data()), std::streamsize(joined.size()));
    const fixtures::ReferenceSound ref = fixtures::decodedSound(path, 48000, 2, "s16");

    const std::shared_ptr<const MediaFile> file = MediaFile::open(path);
    AudioSource s(file, PcmFormat{48000, 2, SampleType::Int16});
    // From the first picture, a little after the first sound, to the end.
    s.seek(decoder::VideoSource(file).timelineSeconds(0));
    std::vector<uint8_t> pcm(ref.pcm.size() - 48000 / 50 * 4);
    s.read(pcm.data(), pcm.size() / 4);
    // How far the first sound lies before the first picture, from a span of the tone.
    const auto toneAt = ptrdiff_t(48000 * 4 * 6 / 5);
    const sound_test::Fit lead = fit(std::vector<uint8_t>(pcm.begin() + toneAt, pcm.begin() + toneAt + 4800 * 4), ref,
                                     toneAt / 4, 48000 / 50);
    ASSERT_EQ(lead.differing, 0u);
    const sound_test::Fit f = fit(pcm, ref, lead.shift, 0);
    EXPECT_EQ(f.differing, 0u) << "relative error " << f.relativeError;
}

}  // namespace
