#include "platform/decoder/video_source.h"
#include "tests/platform/decoder/damage_support.h"
#include "tests/support/fixtures/damage.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

using decoder::AviFile;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::Damage;
using fixtures::FixtureSpec;
using damage_test::isReference;
using damage_test::pixels;
using damage_test::same;

namespace {

struct Clip {
    const char* name;
    FixtureSpec spec;
};

void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }

const Clip kReordered[] = {
    {"mpeg4_open_gop", {.codec = Codec::Mpeg4, .frames = 40, .gop = 12, .bframes = 2, .openGop = true}},
    {"h264_b_pyramid", {.codec = Codec::H264, .frames = 40, .gop = 12, .bframes = 3}},
    {"h264_open_gop_b_pyramid", {.codec = Codec::H264, .frames = 40, .gop = 12, .bframes = 3, .openGop = true}},
};

class DamagedChunk : public ::testing::TestWithParam<Clip> {};

// Whichever chunk is lost, its own frame has no picture and every other frame
// keeps its number. Where the lost chunk is no reference for a frame, that is
// the intact file's frame. Where it is (damage that the decoder carries
// forward, up to the next keyframe and its leading pictures), it is what
// FFmpeg's decoder makes of that frame's chunk in the damaged file, decoding
// from the frame's keyframe (the one before it, for a leading picture or a
// lost keyframe), or no picture when that decode has none. With the first
// chunk lost, the stream's headers are lost with it, and what a decoder makes
// of the frames that refer to it is anybody's guess: only the frames after the
// next keyframe are checked then.
TEST_P(DamagedChunk, CostsOnlyItsOwnFrame)
{
    const FixtureSpec& spec = GetParam().spec;
    testing_support::TempDir dir;
    const std::vector<uint8_t> intact = fixtures::makeAvi(spec);
    fixtures::writeFile(dir.file("intact.avi"), intact);
    const fixtures::ReferenceFrames ref = fixtures::referenceDecode(dir.file("intact.avi"), {}, spec.frames);
    const AviFile file(dir.file("intact.avi"));
    const auto& chunks = file.video()->chunks;
    auto shownAt = [&](int chunk) {
        return int(std::find(ref.sourceChunk.begin(), ref.sourceChunk.end(), chunk) - ref.sourceChunk.begin());
    };

    for (int k = 0; k < spec.frames; ++k) {
        std::vector<uint8_t> data(chunks[size_t(k)].size);
        ASSERT_TRUE(file.reader().readExact(chunks[size_t(k)].offset, data.data(), data.size()));
        const bool reference = isReference(data, spec.codec);
        int nextKey = k + 1;
        while (nextKey < spec.frames && !chunks[size_t(nextKey)].keyframe) ++nextKey;
        fixtures::writeFile(dir.file("zeroed.avi"), fixtures::damaged(intact, k, Damage::Zeroed));
        std::map<int, std::map<int, std::vector<uint8_t>>> fromKey;  // by the keyframe decoded from
        auto carried = [&](int chunk) -> const std::vector<uint8_t>* {
            int key = chunk;
            while (key > 0 && (!chunks[size_t(key)].keyframe || key == k)) --key;
            if (shownAt(chunk) < shownAt(key))  // leading: it refers to the group before
                for (--key; key > 0 && (!chunks[size_t(key)].keyframe || key == k);) --key;
            if (!fromKey.count(key)) fromKey[key] = fixtures::referencePicturesByChunk(dir.file("zeroed.avi"), key);
            auto it = fromKey[key].find(chunk);
            return it == fromKey[key].end() ? nullptr : &it->second;
        };
        for (Damage how : {Damage::Zeroed, Damage::PastTheEnd}) {
            fixtures::writeFile(dir.file("damaged.avi"), fixtures::damaged(intact, k, how));
            VideoSource source(std::make_shared<AviFile>(dir.file("damaged.avi")));
            for (int n = 0; n < spec.frames; ++n) {
                SCOPED_TRACE(testing::Message() << "chunk " << k << (how == Damage::Zeroed ? " zeroed" : " past the end")
                                                << ", frame " << n);
                auto image = source.frame(n);
                const int from = ref.sourceChunk[size_t(n)];
                if (from == k) {
                    EXPECT_EQ(image, nullptr);
                    continue;
                }
                const bool carries = reference && from > k && (from < nextKey || n < shownAt(nextKey));
                if (!carries) {
                    ASSERT_NE(image, nullptr);
                    EXPECT_TRUE(same(*image, ref.frames[size_t(n)]));
                    continue;
                }
                if (k == 0) continue;
                const std::vector<uint8_t>* expected = carried(from);
                ASSERT_EQ(image != nullptr, expected != nullptr);
                if (image) {
                    EXPECT_TRUE(same(*image, *expected));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, DamagedChunk, ::testing::ValuesIn(kReordered),
                         [](const auto& param) { return std::string(param.param.name); });

struct DamagedFile {
    const char* name;
    FixtureSpec spec;
    int chunk;
    Damage how;
};

void PrintTo(const DamagedFile& d, std::ostream* os) { *os << d.name; }

const DamagedFile kDamagedFiles[] = {
    {"mjpeg_cut_short", {.codec = Codec::Mjpeg, .frames = 12}, 5, Damage::CutShort},
    {"mjpeg_garbled", {.codec = Codec::Mjpeg, .frames = 12}, 5, Damage::Garbled},
    {"h264_garbled_p", {.codec = Codec::H264, .frames = 30, .gop = 10, .bframes = 2}, 4, Damage::Garbled},
    {"h264_garbled_keyframe", {.codec = Codec::H264, .frames = 30, .gop = 10, .bframes = 2}, 10, Damage::Garbled},
    {"mpeg4_garbled_p", {.codec = Codec::Mpeg4, .frames = 30, .gop = 10, .bframes = 2, .openGop = true}, 4, Damage::Garbled},
    {"mpeg4_zeroed_keyframe", {.codec = Codec::Mpeg4, .frames = 30, .gop = 10, .bframes = 2, .openGop = true}, 10, Damage::Zeroed},
    {"hevc_garbled_p",
     {.codec = Codec::Other, .frames = 30, .gop = 10, .bframes = 2, .encoder = "libx265", .fourcc = "HEVC", .pixelFormat = "yuv420p"},
     4,
     Damage::Garbled},
};

class DamagedFrames : public ::testing::TestWithParam<DamagedFile> {};

// A damaged file gives the same pixels for every frame whether the frames are
// asked for in order or by jumps: what a decoder makes of damage never depends
// on what it decoded before.
TEST_P(DamagedFrames, DecodeTheSameInOrderAndByJumps)
{
    const DamagedFile& d = GetParam();
    testing_support::TempDir dir;
    fixtures::writeFile(dir.file("damaged.avi"), fixtures::damaged(fixtures::makeAvi(d.spec), d.chunk, d.how));
    VideoSource inOrder(std::make_shared<AviFile>(dir.file("damaged.avi")));
    std::vector<std::shared_ptr<const decoder::DibImage>> expected;
    for (int n = 0; n < d.spec.frames; ++n) expected.push_back(inOrder.frame(n));

    const unsigned seed = 20261223;
    std::vector<int> order(size_t(d.spec.frames));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    VideoSource byJumps(std::make_shared<AviFile>(dir.file("damaged.avi")));
    for (int n : order) {
        auto image = byJumps.frame(n);
        ASSERT_EQ(image == nullptr, expected[size_t(n)] == nullptr) << "frame " << n << ", seed " << seed;
        if (image) {
            EXPECT_TRUE(same(*image, pixels(*expected[size_t(n)]))) << "frame " << n << ", seed " << seed;
        }
    }
    // Straight to the damaged frame, from either side of it.
    for (int before : {0, d.spec.frames - 1, d.chunk + 1}) {
        VideoSource fresh(std::make_shared<AviFile>(dir.file("damaged.avi")));
        fresh.frame(before);
        auto image = fresh.frame(d.chunk);
        ASSERT_EQ(image == nullptr, expected[size_t(d.chunk)] == nullptr) << "after frame " << before;
        if (image) {
            EXPECT_TRUE(same(*image, pixels(*expected[size_t(d.chunk)]))) << "after frame " << before;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFrames, ::testing::ValuesIn(kDamagedFiles),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

uint64_t distance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += uint64_t((int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i])));
    return sum;
}

// The picture is frame n's, or nearer to it than to the frames beside it.
bool nearestIsItsOwn(const decoder::DibImage& image, const std::vector<std::vector<uint8_t>>& frames, int n)
{
    const std::vector<uint8_t> got = pixels(image);
    if (got == frames[size_t(n)]) return true;
    const uint64_t own = distance(got, frames[size_t(n)]);
    for (int m : {n - 1, n + 1})
        if (m >= 0 && m < int(frames.size()) && frames[size_t(m)] != frames[size_t(n)] && distance(got, frames[size_t(m)]) <= own)
            return false;
    return true;
}

// DivX-style packed streams carry a B-VOP in the chunk before the one that
// shows it; the chunk that shows it is a placeholder (an N-VOP of a few bytes)
// or the next B-VOP's own chunk. Whichever chunk that no picture refers to is
// lost, every frame keeps its picture but the one frame whose B-VOP went with
// it, which has none: never a picture of another frame. (Where no B-VOP was
// kept, the decoder takes a placeholder for an anchor, and the B-frames after
// it come out a little off: nearer to their own frame than to any other.) A lost
// chunk is told to the decoder as one whose data is gone; left out, it would
// move the packed B-frames after it by a frame.
TEST(LostPackedChunks, CostAtMostTheFrameOfTheirBFrame)
{
    for (int bframes : {1, 2}) {
        const FixtureSpec spec{.codec = Codec::Mpeg4Packed, .frames = 30, .gop = 10, .bframes = bframes};
        testing_support::TempDir dir;
        const std::vector<uint8_t> intact = fixtures::makeAvi(spec);
        fixtures::writeFile(dir.file("intact.avi"), intact);
        const fixtures::ReferenceFrames ref = fixtures::referenceDecode(dir.file("intact.avi"), {}, spec.frames);
        const AviFile file(dir.file("intact.avi"));
        for (int k = 0; k < spec.frames; ++k) {
            const decoder::ChunkRef& c = file.video()->chunks[size_t(k)];
            std::vector<uint8_t> data(c.size);
            ASSERT_TRUE(file.reader().readExact(c.offset, data.data(), data.size()));
            // A placeholder stands for nothing the decoder keeps.
            constexpr size_t kMostPlaceholderBytes = 16;
            if (data.size() > kMostPlaceholderBytes && isReference(data, Codec::Mpeg4)) continue;
            for (Damage how : {Damage::Zeroed, Damage::PastTheEnd}) {
                fixtures::writeFile(dir.file("damaged.avi"), fixtures::damaged(intact, k, how));
                VideoSource source(std::make_shared<AviFile>(dir.file("damaged.avi")));
                int without = 0;
                for (int n = 0; n < spec.frames; ++n) {
                    SCOPED_TRACE(testing::Message() << bframes << " B-frames, chunk " << k << ", frame " << n);
                    auto image = source.frame(n);
                    if (!image) {
                        EXPECT_EQ(++without, 1);
                        continue;
                    }
                    EXPECT_TRUE(nearestIsItsOwn(*image, ref.frames, n));
                }
            }
        }
    }
}

}  // namespace
