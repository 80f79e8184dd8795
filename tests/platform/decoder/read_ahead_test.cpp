// The window's source of frames: however the user moves about a file (steps
// back, jumps, a held key), each frame is the picture a front-to-back decode
// gives it, whether it comes from the decoder or from the pictures kept.
#include "platform/decoder/frames_ahead.h"
#include "platform/decoder/picture/picture_cache.h"
#include "platform/decoder/read_ahead.h"
#include "platform/decoder/video_source.h"
#include "tests/support/fixtures/damage.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using decoder::AviFile;
using decoder::DibImage;
using decoder::ReadAhead;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

struct Clip {
    const char* name;
    Codec codec;
    int frames, gop, bframes;
    bool openGop;
    std::set<int> emptyChunks;
};

const Clip kClips[] = {
    {"h264_bframes", Codec::H264, 90, 30, 2, false, {}},
    {"h264_open_gop", Codec::H264, 90, 30, 2, true, {}},
    {"mpeg4_bframes", Codec::Mpeg4, 60, 12, 2, false, {}},
    {"mpeg4_packed_dropped_frames", Codec::Mpeg4Packed, 60, 12, 1, false, {7, 30}},
    {"mjpeg", Codec::Mjpeg, 20, 1, 0, false, {}},
};

std::vector<int> reverseOrder(int frames)
{
    std::vector<int> order;
    for (int n = frames - 1; n >= 0; --n) order.push_back(n);
    return order;
}

// A held Left key from the end: steps of two, back over every GOP.
std::vector<int> backwardSteps(int frames)
{
    std::vector<int> order;
    for (int n = frames - 1; n >= 0; n -= 2) order.push_back(n);
    return order;
}

std::vector<int> randomWalk(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> order;
    for (int i = 0; i < 3 * frames; ++i) {
        const int step = std::uniform_int_distribution<int>(0, 9)(random);
        // Mostly small steps either way, now and then a jump anywhere.
        const int last = order.empty() ? 0 : order.back();
        const int next = step < 3 ? std::uniform_int_distribution<int>(0, frames - 1)(random)
                                  : std::clamp(last + std::uniform_int_distribution<int>(-4, 3)(random), 0, frames - 1);
        order.push_back(next);
    }
    return order;
}

// Front to back, with a restart in the middle and a jump back now and then.
std::vector<int> forwardRuns(int frames)
{
    std::vector<int> order(static_cast<size_t>(frames));
    std::iota(order.begin(), order.end(), 0);
    for (int n = frames / 2; n < frames; ++n) order.push_back(n);
    for (int n = 3; n < frames; n += 5) {
        order.push_back(n);
        order.push_back(n + 1 < frames ? n + 1 : 0);
        order.push_back(n - 3);
    }
    return order;
}

class Moves : public ::testing::TestWithParam<Clip> {};

TEST_P(Moves, GiveEachFrameThePictureOfAFrontToBackDecode)
{
    const Clip& clip = GetParam();
    testing_support::TempDir dir;
    FixtureSpec spec;
    spec.codec = clip.codec;
    spec.frames = clip.frames;
    spec.gop = clip.gop;
    spec.bframes = clip.bframes;
    spec.openGop = clip.openGop;
    spec.emptyChunks = clip.emptyChunks;
    fixtures::writeAvi(dir.file("clip.avi"), spec);
    auto file = std::make_shared<AviFile>(dir.file("clip.avi"));

    std::vector<std::vector<uint8_t>> expected;
    VideoSource plain(file);
    for (int n = 0; n < clip.frames; ++n) {
        auto picture = plain.frame(n);
        ASSERT_NE(picture, nullptr) << n;
        expected.emplace_back(picture->packed(), picture->packed() + picture->packedSize());
    }

    const unsigned seed = 20260115;
    const std::pair<const char*, std::vector<int>> orders[] = {
        {"reverse", reverseOrder(clip.frames)},
        {"backward steps", backwardSteps(clip.frames)},
        {"random walk", randomWalk(clip.frames, seed)},
        {"forward runs", forwardRuns(clip.frames)},
    };
    const size_t picture = decoder::PictureCache::bytesOf(spec.width, spec.height);
    // Room for every picture; for a few only, so that most have to be decoded again.
    // More decoders going ahead change nothing but where frames decode on their own.
    for (auto [budget, aheadDecoders] : {std::pair{ReadAhead::kDefaultCacheBytes, 1}, std::pair{3 * picture, 1},
                                          std::pair{ReadAhead::kDefaultCacheBytes, 3}}) {
        for (const auto& [name, order] : orders) {
            SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed) + ", budget " + std::to_string(budget) +
                         ", " + std::to_string(aheadDecoders) + " decoders ahead");
            ReadAhead frames(std::make_shared<VideoSource>(file, 3), budget, aheadDecoders);
            for (int n : order) {
                auto got = frames.frame(n);
                ASSERT_NE(got, nullptr) << n;
                ASSERT_EQ(std::vector<uint8_t>(got->packed(), got->packed() + got->packedSize()), expected[size_t(n)])
                    << "frame " << n;
            }
            EXPECT_LE(frames.footprint(), budget);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, Moves, ::testing::ValuesIn(kClips),
                         [](const auto& c) { return std::string(c.param.name); });

// Positions outside the file, as a header claiming any length or a caller
// asking for -1 gives them, have no picture and cost nothing: tiny pictures
// leave room for millions on the way, and the way to INT32_MAX never ended.
TEST(ReadAheadFrames, OutsideTheFileGiveNoPicture)
{
    testing_support::TempDir dir;
    FixtureSpec spec{.codec = Codec::H264, .width = 16, .height = 16, .frames = 30, .gop = 10, .bframes = 2};
    fixtures::writeAvi(dir.file("clip.avi"), spec);
    auto file = std::make_shared<AviFile>(dir.file("clip.avi"));
    VideoSource plain(file);
    ReadAhead frames(std::make_shared<VideoSource>(file));
    for (int32_t outside : {-1, INT32_MIN, spec.frames, 1000000, INT32_MAX}) {
        SCOPED_TRACE(outside);
        ASSERT_NE(frames.frame(12), nullptr);
        EXPECT_EQ(frames.frame(outside), nullptr);
        auto got = frames.frame(7);
        auto want = plain.frame(7);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::memcmp(got->packed(), want->packed(), want->packedSize()), 0);
    }
}

// Where every frame decodes on its own, several decoders go ahead of a caller
// stepping forward: each frame is still what one decoder gives it, however
// the caller moves, whatever the file holds, whatever room they have.
struct IndependentClip {
    const char* name;
    FixtureSpec spec;
    int damagedChunk;  // -1: none
    fixtures::Damage how;
};

const IndependentClip kIndependentClips[] = {
    {"mjpeg", {.codec = Codec::Mjpeg, .frames = 40}, -1, fixtures::Damage::Zeroed},
    {"mjpeg_empty_chunks", {.codec = Codec::Mjpeg, .frames = 40, .emptyChunks = {0, 1, 17, 39}}, -1,
     fixtures::Damage::Zeroed},
    {"mjpeg_garbled", {.codec = Codec::Mjpeg, .frames = 40}, 12, fixtures::Damage::Garbled},
    {"mjpeg_cut_short", {.codec = Codec::Mjpeg, .frames = 40}, 13, fixtures::Damage::CutShort},
    {"mjpeg_past_the_end", {.codec = Codec::Mjpeg, .frames = 40}, 20, fixtures::Damage::PastTheEnd},
    {"bgr24_odd_width", {.codec = Codec::Bgr24, .width = 13, .height = 7, .frames = 40}, -1, fixtures::Damage::Zeroed},
};

void PrintTo(const IndependentClip& c, std::ostream* os) { *os << c.name; }

class AheadOfTheCaller : public ::testing::TestWithParam<IndependentClip> {};

TEST_P(AheadOfTheCaller, GivesEachFrameWhatOneDecoderGivesIt)
{
    const IndependentClip& clip = GetParam();
    testing_support::TempDir dir;
    std::vector<uint8_t> avi = fixtures::makeAvi(clip.spec);
    if (clip.damagedChunk >= 0) avi = fixtures::damaged(std::move(avi), clip.damagedChunk, clip.how);
    fixtures::writeFile(dir.file("clip.avi"), avi);
    auto file = std::make_shared<AviFile>(dir.file("clip.avi"));

    std::vector<std::shared_ptr<const DibImage>> expected;
    VideoSource plain(file);
    ASSERT_TRUE(plain.framesIndependent());
    for (int n = 0; n < clip.spec.frames; ++n) expected.push_back(plain.frame(n));

    const unsigned seed = 20261222;
    const std::pair<const char*, std::vector<int>> orders[] = {
        {"forward runs", forwardRuns(clip.spec.frames)},
        {"reverse", reverseOrder(clip.spec.frames)},
        {"random walk", randomWalk(clip.spec.frames, seed)},
    };
    const size_t picture = decoder::PictureCache::bytesOf(clip.spec.width, clip.spec.height);
    for (int decoders : {1, 2, 4}) {
        // Room for many frames ahead; for one only.
        for (size_t budget : {decoder::FramesAhead::kDefaultBytes, picture}) {
            for (const auto& [name, order] : orders) {
                SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed) + ", " + std::to_string(decoders) +
                             " decoders, budget " + std::to_string(budget));
                VideoSource own(file);
                decoder::FramesAhead ahead(own, decoders, budget);
                EXPECT_LE(ahead.depth(), size_t(2 * decoders));
                for (int n : order) {
                    auto got = ahead.frame(n, own);
                    const auto& want = expected[size_t(n)];
                    ASSERT_EQ(got == nullptr, want == nullptr) << "frame " << n;
                    if (got) {
                        ASSERT_EQ(std::vector<uint8_t>(got->packed(), got->packed() + got->packedSize()),
                                  std::vector<uint8_t>(want->packed(), want->packed() + want->packedSize()))
                            << "frame " << n;
                    }
                }
                EXPECT_LE(ahead.footprint(), std::max(budget, expected[0] ? expected[0]->packedSize() : picture));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, AheadOfTheCaller, ::testing::ValuesIn(kIndependentClips),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
