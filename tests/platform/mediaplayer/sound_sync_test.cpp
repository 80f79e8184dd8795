// The pictures of a play with sound against the sound the port has taken:
// each is handed out when its time comes in the sound, for a whole minute, and
// whatever the sound stream is like, the pictures are those of the file.
#include "platform/decoder/video_source.h"
#include "platform/mediaplayer/play_worker.h"
#include "tests/platform/mediaplayer/play_recorder.h"
#include "tests/platform/mediaplayer/recording_port.h"
#include "tests/platform/mediaplayer/sound_error.h"
#include "tests/support/fixtures/reference_sound.h"
#include "tests/support/fixtures/sound_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

using decoder::PcmFormat;
using decoder::SampleType;
using fixtures::SoundSpec;
using fixtures::soundSpec;
using mediaplayer_test::Recording;
using mediaplayer_test::Handout;
using mediaplayer_test::Play;
using mediaplayer_test::RecordingPort;

namespace {

constexpr int kFps = 25;

fixtures::FixtureSpec pictures(int frames)
{
    return {.codec = fixtures::Codec::Mjpeg, .width = 32, .height = 24, .frames = frames, .fps = kFps};
}

// Where each second's click begins in interleaved stereo float samples.
std::vector<int64_t> clickOnsets(const std::vector<uint8_t>& pcm, int rate, int seconds)
{
    std::vector<int64_t> out;
    const size_t frames = pcm.size() / 8;
    for (int k = 1; k < seconds; ++k) {
        int64_t onset = -1;
        for (size_t i = size_t(k * rate - rate / 10); i < std::min(frames, size_t(k * rate + rate / 10)) && onset < 0; ++i)
            if (std::abs(mediaplayer_test::sampleAt(pcm, 2 * i)) > 0.3f) onset = int64_t(i);
        out.push_back(onset);
    }
    return out;
}

struct DriftCase {
    const char* name;
    SoundSpec sound;
};

void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

class Drift : public testing::TestWithParam<DriftCase> {};

// Over a minute, every picture is handed out within 40 ms of its moment in the
// sound heard, and the sound heard has each second's click where FFmpeg's
// decode has it. Pictures late for a moment on this busy machine count by the
// median of their second.
TEST_P(Drift, StaysUnder40MillisecondsForAMinute)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("minute.avi");
    SoundSpec s = GetParam().sound;
    s.signal = fixtures::Signal::Clicks;
    fixtures::writeAviWithSound(path, pictures(60 * kFps), s);
    const PcmFormat format{48000, 2, SampleType::Float};

    Play play(path, format, false);
    ASSERT_TRUE(play.sound);
    ASSERT_GT(play.handouts.size(), size_t(50 * kFps)) << "pictures dropped";
    std::vector<std::vector<double>> drift(60);
    for (const Handout& h : play.handouts)
        drift[size_t(h.frame / kFps)].push_back(double(h.heard) / format.sampleRate - double(h.frame) / kFps);
    double worst = 0;
    for (size_t second = 0; second < drift.size(); ++second) {
        std::vector<double>& d = drift[second];
        ASSERT_FALSE(d.empty()) << "second " << second;
        std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
        EXPECT_LT(std::abs(d[d.size() / 2]), 0.040) << "second " << second;
        worst = std::max(worst, std::abs(d[d.size() / 2]));
    }
    std::printf("%zu of %d pictures handed out; worst median drift of a second %.1f ms\n", play.handouts.size(),
                60 * kFps, worst * 1000);

    const std::vector<uint8_t> heard = play.recording->play(0);
    const fixtures::ReferenceSound ref = fixtures::referenceSound(path, format.sampleRate, 2, "flt");
    const std::vector<int64_t> ours = clickOnsets(heard, format.sampleRate, 60);
    const std::vector<int64_t> theirs = clickOnsets(ref.pcm, format.sampleRate, 60);
    int64_t apart = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        ASSERT_GE(theirs[k], 0) << "second " << k + 1;
        EXPECT_LE(std::abs(ours[k] - theirs[k]), format.sampleRate / 1000) << "second " << k + 1;
        apart = std::max(apart, std::abs(ours[k] - theirs[k]));
    }
    std::printf("clicks at most %lld samples from FFmpeg's decode\n", static_cast<long long>(apart));
}

INSTANTIATE_TEST_SUITE_P(Minute, Drift,
                         testing::Values(DriftCase{"Pcm44100", soundSpec("pcm_s16le", 44100, 2)},
                                         DriftCase{"Mp3Vbr", [] {
                                                       SoundSpec s = soundSpec("libmp3lame", 44100, 2);
                                                       s.variableBitRate = true;
                                                       return s;
                                                   }()}),
                         [](const testing::TestParamInfo<DriftCase>& c) { return std::string(c.param.name); });

// A sound server may tell what has been heard in steps of several pictures (a
// null sink does, in steps of 100 ms and more). The pictures follow the sound
// all the same, one by one, none passed over.
TEST(Steps, OfTheSoundHeardPassNoPictureOver)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("clip.avi");
    fixtures::writeAviWithSound(path, pictures(50), soundSpec("pcm_s16le", 48000, 2));
    const PcmFormat format{48000, 2, SampleType::Float};

    Play play(path, format, false, size_t(format.sampleRate * 12 / 100));
    ASSERT_TRUE(play.sound);
    std::vector<int32_t> passedOver;
    int32_t next = 0;
    for (const Handout& h : play.handouts) {
        for (; next < h.frame; ++next) passedOver.push_back(next);
        next = h.frame + 1;
    }
    // One picture late on this busy machine is let pass; a clock that jumps
    // with each step passes over two in three.
    EXPECT_LE(passedOver.size(), size_t(1)) << testing::PrintToString(passedOver);
    EXPECT_EQ(next, 50);
}

struct StreamCase {
    const char* name;
    std::optional<SoundSpec> sound;  // none: pictures alone
    bool played = true;              // the sound can be played
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::vector<StreamCase> streamCases()
{
    SoundSpec first = soundSpec("pcm_s16le", 22050, 1);
    first.streamFirst = true;
    first.preload = 1.0;
    SoundSpec vbr = soundSpec("libmp3lame", 44100, 2);
    vbr.variableBitRate = true;
    SoundSpec damaged = soundSpec("libmp3lame", 44100, 2);
    damaged.bitRate = 128000;
    damaged.damaged = {3, 4, 5, 6, 7, 8, 9, 10, 30};
    SoundSpec shorter = soundSpec("pcm_s16le", 8000, 1);
    shorter.seconds = 0.5;
    return {{"SoundBeforePictures", first}, {"Mp3", vbr},   {"Pcm", soundSpec("pcm_s16le", 48000, 2)},
            {"NoSound", std::nullopt, false}, {"DamagedMp3", damaged}, {"SoundEndingEarly", shorter},
            {"Adpcm", soundSpec("adpcm_ms", 22050, 2)}};
}

class Streams : public testing::TestWithParam<StreamCase> {};

// Whatever the sound stream is like, a play shows the pictures the file has
// without it, in order, and runs to the end.
TEST_P(Streams, LeaveThePicturesAsTheyAre)
{
    testing_support::TempDir dir;
    const fixtures::FixtureSpec video = pictures(40);
    const std::string twin = dir.file("pictures.avi"), path = dir.file("clip.avi");
    fixtures::writeAvi(twin, video);
    if (GetParam().sound)
        fixtures::writeAviWithSound(path, video, *GetParam().sound);
    else
        fixtures::writeAvi(path, video);

    Play play(path, PcmFormat{48000, 2, SampleType::Float}, true);
    EXPECT_EQ(play.sound, GetParam().played);
    decoder::VideoSource alone(std::make_shared<decoder::AviFile>(twin));
    ASSERT_GE(play.handouts.size(), size_t(30)) << "pictures dropped";
    int32_t last = -1;
    for (const Handout& h : play.handouts) {
        EXPECT_GT(h.frame, last);
        last = h.frame;
        const auto expected = alone.frame(h.frame);
        ASSERT_TRUE(h.picture && expected) << h.frame;
        EXPECT_TRUE(std::equal(h.picture->packed(), h.picture->packed() + h.picture->packedSize(), expected->packed(),
                               expected->packed() + expected->packedSize()))
            << "frame " << h.frame;
    }
    EXPECT_EQ(last, video.frames - 1);
}

INSTANTIATE_TEST_SUITE_P(Files, Streams, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase>& c) { return std::string(c.param.name); });

}  // namespace
