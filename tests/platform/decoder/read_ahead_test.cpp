// The window's source of frames: however the user moves about a file (steps
// back, jumps, a held key), each frame is the picture a front-to-back decode
// gives it, whether it comes from the decoder or from the pictures kept.
#include "platform/decoder/picture_cache.h"
#include "platform/decoder/read_ahead.h"
#include "platform/decoder/video_source.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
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
    };
    const size_t picture = decoder::PictureCache::bytesOf(spec.width, spec.height);
    // Room for every picture; for a few only, so that most have to be decoded again.
    for (size_t budget : {ReadAhead::kDefaultCacheBytes, 3 * picture}) {
        for (const auto& [name, order] : orders) {
            SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed) + ", budget " + std::to_string(budget));
            ReadAhead frames(std::make_shared<VideoSource>(file, 3), budget);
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

}  // namespace
