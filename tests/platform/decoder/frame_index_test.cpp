#include "platform/decoder/placement/frame_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decoder {
namespace {

constexpr uint8_t kRa = PacketEntry::kKey | PacketEntry::kRandomAccess;
constexpr uint8_t kDiscard = PacketEntry::kDiscard;
constexpr uint8_t kCut = PacketEntry::kCutOff;
constexpr uint8_t kRefused = PacketEntry::kRefused;
constexpr uint8_t kShownCut = PacketEntry::kCutOff | PacketEntry::kShownCut;

struct P {
    int64_t pts;
    uint8_t flags = 0;
};

std::vector<PacketEntry> packets(const std::vector<P>& list)
{
    std::vector<PacketEntry> out;
    for (size_t i = 0; i < list.size(); ++i) {
        PacketEntry e;
        e.pts = list[i].pts;
        e.pos = int64_t(i) * 100;
        e.size = 100;
        e.flags = list[i].flags;
        out.push_back(e);
    }
    return out;
}

std::vector<int32_t> sources(const FrameIndex& index)
{
    std::vector<int32_t> s;
    for (int32_t f = 0; f < index.frameCount(); ++f) s.push_back(index.sourceOf(f));
    return s;
}

// Streams as encoders and muxers lay them out, in decoding order, with what
// the index must make of them.
struct IndexCase {
    std::string name;
    std::vector<P> stream;
    std::vector<int32_t> frames;  // the packet of each frame, in presentation order
    int32_t reorderDepth;
};

class FrameIndexCases : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FrameIndexCases, FramesArePacketsInPresentationOrder)
{
    const IndexCase& c = GetParam();
    const std::optional<FrameIndex> index = FrameIndex::byTimestamps(packets(c.stream));
    ASSERT_TRUE(index);
    EXPECT_EQ(sources(*index), c.frames);
    EXPECT_EQ(index->reorderDepth(), c.reorderDepth);
    for (int32_t f = 0; f < index->frameCount(); ++f) EXPECT_EQ(index->frameOf(index->sourceOf(f)), f);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameIndexCases,
    ::testing::Values(
        IndexCase{"IntraOnly", {{0, kRa}, {1, kRa}, {2, kRa}}, {0, 1, 2}, 0},
        // I P B B: the anchor is shown after the two B-frames decoded after it.
        IndexCase{"BFrames", {{0, kRa}, {3}, {1}, {2}, {6}, {4}, {5}}, {0, 2, 3, 1, 5, 6, 4}, 1},
        // A B-pyramid: I P B(ref) b b.
        IndexCase{"Pyramid", {{0, kRa}, {4}, {2}, {1}, {3}}, {0, 3, 2, 4, 1}, 2},
        // A stream copy cut on a non-keyframe: the edit list keeps the keyframe
        // and the pictures before the cut as references but shows none of them.
        IndexCase{"EditListCutsTheStart", {{0, kRa | kDiscard}, {3}, {1, kDiscard}, {2}, {4}}, {3, 1, 4}, 1},
        // A recording that starts inside a GOP: pictures before the first
        // random-access point cannot be decoded right, and are no frames; nor
        // are the leading pictures of that point, which refer to what is missing.
        IndexCase{"StartsInsideAGop", {{5}, {3}, {8, kRa}, {6}, {7}, {9}}, {2, 5}, 1},
        // Open GOP: the leading pictures of the second keyframe are frames,
        // decoded from the first keyframe on.
        IndexCase{"OpenGop", {{0, kRa}, {1}, {4, kRa}, {2}, {3}, {5}}, {0, 1, 3, 4, 2, 5}, 1},
        // The end of the file cut the last packets short: they are no frames,
        // wherever they would have been shown.
        IndexCase{"CutOffAtTheEnd", {{0, kRa}, {3}, {1}, {2, kCut}, {4, kCut}}, {0, 2, 1}, 1},
        // What is left of a packet cut short reaches the decoder, which shows
        // a damaged picture of it: shown before a whole frame it keeps its place
        // (with no picture, below), shown last it is only the recording's end.
        IndexCase{"CutOffInsideTheLastPictures", {{0, kRa}, {3}, {1}, {2, kShownCut}}, {0, 2, 3, 1}, 1},
        IndexCase{"CutOffShownLast", {{0, kRa}, {2}, {1}, {3, kShownCut}}, {0, 2, 1}, 1},
        // A packet the decoder refuses gives no picture, and the pictures
        // after it are the frames before them as a decode shows them.
        IndexCase{"RefusedPacket", {{0, kRa}, {1, kRefused}, {2}, {3, kRa | kRefused}, {4}}, {0, 2, 4}, 0}),
    [](const auto& c) { return c.param.name; });

TEST(FrameIndex, TheFrameOfAPacketCutShortHasNoPicture)
{
    const auto index = FrameIndex::byTimestamps(packets({{0, kRa}, {3}, {1}, {2, kShownCut}}));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->frameCount(), 4);
    for (int32_t f = 0; f < 4; ++f) EXPECT_EQ(index->hasPicture(f), f != 2) << f;
}

TEST(FrameIndex, TimestampsThatCannotPlaceEveryPictureGiveNoIndex)
{
    EXPECT_FALSE(FrameIndex::byTimestamps(packets({{0, kRa}, {kNoTimestamp}, {2}})));
    EXPECT_FALSE(FrameIndex::byTimestamps(packets({{0, kRa}, {1}, {1}})));
}

TEST(FrameIndex, ADecodeStartsAtTheLastRandomAccessPointWhosePicturesItGivesRight)
{
    // Open GOPs: keyframes at ranks 0, 3 and 6; the two B-frames after each
    // later keyframe are shown before it.
    const auto index = FrameIndex::byTimestamps(
        packets({{0, kRa}, {1}, {2}, {5, kRa}, {3}, {4}, {8, kRa}, {6}, {7}, {9}}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->starts(), (std::vector<int32_t>{0, 3, 6}));
    // Frames 3 and 4 are the leading pictures of the keyframe at rank 3.
    const std::vector<int32_t> expected{0, 0, 0, 0, 0, 3, 3, 3, 6, 6};
    for (int32_t f = 0; f < index->frameCount(); ++f) EXPECT_EQ(index->startFor(f), expected[size_t(f)]) << f;
    EXPECT_FALSE(index->reaches(3, 3));
    EXPECT_TRUE(index->reaches(0, 3));
    EXPECT_TRUE(index->reaches(3, 5));
    EXPECT_EQ(index->firstFrameFrom(3), 5);
    EXPECT_EQ(index->firstFrameFrom(6), 8);
    EXPECT_EQ(index->startBefore(6), 3);
    EXPECT_EQ(index->startBefore(0), -1);
}

TEST(FrameIndex, WithoutAnyRandomAccessPointTheStreamIsDecodedFromItsStart)
{
    const auto index = FrameIndex::byTimestamps(packets({{0}, {2}, {1}}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->frameCount(), 3);
    for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(index->startFor(f), 0);
}

TEST(FrameIndex, FoundByDecodingTheFramesAreThePicturesInTheOrderShown)
{
    // Pictures as a decoder showed them: packet 1 gave none (damage), the
    // decoder showed packet 3 before 2.
    const FrameIndex index = FrameIndex::byDecoding(packets({{kNoTimestamp, kRa}, {kNoTimestamp}, {kNoTimestamp}, {kNoTimestamp}}),
                                                    {0, 3, 2, 3, 9});
    EXPECT_TRUE(index.foundByDecoding());
    EXPECT_EQ(sources(index), (std::vector<int32_t>{0, 3, 2}));
    EXPECT_EQ(index.frameOf(1), -1);
}

TEST(FrameIndex, PresentationOffsetsCountFromTheFirstFrame)
{
    const auto index = FrameIndex::byTimestamps(packets({{1000, kRa}, {4000}, {2000}, {3000}}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->presentationOffset(0), 0);
    EXPECT_EQ(index->presentationOffset(3), 3000);
}

}  // namespace
}  // namespace decoder
