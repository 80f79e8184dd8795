#include "platform/avifil32/avifil32.h"

#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

// Files whose keyframes are followed by B-frames shown before them, as
// FFmpeg's mpeg4 encoder, MEncoder and x264 with open-gop write them.
struct Clip {
    const char* name;
    FixtureSpec spec;
};

const Clip kOpenGops[] = {
    {"mpeg4_open_gop", {.codec = Codec::Mpeg4, .frames = 72, .gop = 12, .bframes = 2, .openGop = true}},
    {"h264_open_gop", {.codec = Codec::H264, .frames = 72, .gop = 12, .bframes = 3, .openGop = true}},
    // The last anchor comes after the last keyframe's leading pictures, and a
    // decode begun at that keyframe holds it until the end of the stream.
    {"h264_open_gop_ending_in_an_anchor", {.codec = Codec::H264, .frames = 40, .gop = 12, .bframes = 3, .openGop = true}},
};

void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }

// A fresh library for every start, so that nothing decoded before helps.
class FreshLibrary {
public:
    explicit FreshLibrary(const std::string& path)
    {
        AVIFileInit();
        if (AVIFileOpenA(&file_, path.c_str(), OF_READ, nullptr) == 0 &&
            AVIFileGetStream(file_, &stream_, streamtypeVIDEO, 0) == 0)
            frames_ = AVIStreamGetFrameOpen(stream_, nullptr);
    }
    ~FreshLibrary()
    {
        if (frames_) AVIStreamGetFrameClose(frames_);
        if (stream_) AVIStreamRelease(stream_);
        if (file_) AVIFileRelease(file_);
        AVIFileExit();
    }
    // The pixel bits of frame n, or null.
    const uint8_t* frame(int32_t n)
    {
        auto* dib = static_cast<const AviBitmapInfoHeader*>(frames_ ? AVIStreamGetFrame(frames_, n) : nullptr);
        return dib ? reinterpret_cast<const uint8_t*>(dib) + dib->biSize : nullptr;
    }

private:
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
    PGETFRAME frames_ = nullptr;
};

class RandomWalk : public ::testing::TestWithParam<Clip> {};

// From every frame as the first one asked for, a walk of steps forwards,
// backwards, by jumps and in place gives each frame exactly as a decode from
// the start of the file does.
TEST_P(RandomWalk, EveryStartAndStepGivesTheFrontToBackFrame)
{
    const FixtureSpec& spec = GetParam().spec;
    testing_support::TempDir dir;
    const std::string path = dir.file("walk.avi");
    fixtures::writeAvi(path, spec);
    const fixtures::ReferenceFrames ref = fixtures::referenceDecode(path, {}, spec.frames);
    const unsigned seed = 20261222;
    std::mt19937 random(seed);
    const int steps = 8;
    for (int start = 0; start < spec.frames; ++start) {
        FreshLibrary library(path);
        int n = start;
        for (int step = 0; step <= steps; ++step) {
            const uint8_t* bits = library.frame(n);
            const std::vector<uint8_t>& expected = ref.frames[size_t(n)];
            ASSERT_NE(bits, nullptr) << "frame " << n << ", start " << start << ", step " << step << ", seed " << seed;
            ASSERT_EQ(std::memcmp(bits, expected.data(), expected.size()), 0)
                << "frame " << n << ", start " << start << ", step " << step << ", seed " << seed;
            switch (random() % 4) {
            case 0: n = std::min(n + 1, spec.frames - 1); break;
            case 1: n = std::max(n - 1, 0); break;
            case 2: n = int(random() % unsigned(spec.frames)); break;
            default: break;  // the same frame again
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OpenGops, RandomWalk, ::testing::ValuesIn(kOpenGops),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
