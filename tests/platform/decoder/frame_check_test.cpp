// The checks of a video source against the oracle catch what they are there
// for: a source one frame off, one pixel off, or wrong only after a jump,
// fails them, saying where; the right source passes.
#include "tests/support/fixtures/containers.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/frame_check.h"
#include "tests/support/oracle_frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/video_sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing::HasSubstr;
using testing_support::DibView;
using testing_support::FrameSource;
using testing_support::OracleFrames;
using testing_support::SourceOpener;

// H.264 with B-frames and open GOPs in an AVI: what the core reads today.
const std::string& controlFile()
{
    return fixtures::AviTwinFile(fixtures::ContainerSpecNamed("ts_h264_open_gop"));
}

enum class Fault {
    None,
    OneAheadFromTheMiddle,  // frame n shows frame n + 1 from the middle on
    OnePixelOfOneFrame,     // frame 37 has one channel of one pixel one step off
    OnePixelOfEveryFrame,
    StaleAfterJumps,        // right in order; after a jump, the frame before the one asked for
    OneFrameTooMany,        // claims a frame more than there is
};

class FaultySource : public FrameSource {
public:
    FaultySource(std::unique_ptr<FrameSource> inner, Fault fault) : inner_(std::move(inner)), fault_(fault) {}

    int32_t frameCount() override { return inner_->frameCount() + (fault_ == Fault::OneFrameTooMany ? 1 : 0); }

    std::optional<DibView> frame(int32_t n) override
    {
        const bool jumped = n != last_ && n != last_ + 1;
        last_ = n;
        const int32_t middle = inner_->frameCount() / 2;
        if (fault_ == Fault::OneAheadFromTheMiddle && n >= middle) return inner_->frame(n + 1);
        if (fault_ == Fault::StaleAfterJumps && jumped && n > 0 && n < inner_->frameCount()) return inner_->frame(n - 1);
        std::optional<DibView> view = inner_->frame(n);
        const bool touched = fault_ == Fault::OnePixelOfEveryFrame || (fault_ == Fault::OnePixelOfOneFrame && n == 37);
        if (!view || !touched) return view;
        copy_.assign(view->bits, view->bits + view->stride() * size_t(view->height));
        copy_[view->stride() * 5 + 3 * 7 + 1] ^= 1;
        return DibView{view->width, view->height, copy_.data()};
    }

private:
    std::unique_ptr<FrameSource> inner_;
    Fault fault_;
    int32_t last_ = -2;
    std::vector<uint8_t> copy_;
};

SourceOpener faulty(Fault fault)
{
    return [fault] { return std::make_unique<FaultySource>(testing_support::CoreFrames(controlFile()), fault); };
}

const OracleFrames& oracle() { return testing_support::Oracle(controlFile()); }

// The command line's pictures are those of the AVI tests' own reference
// decode through libavformat, converted as the command line converts.
TEST(FrameCheck, OracleIsTheReferenceDecodeOfAnAvi)
{
    const fixtures::ReferenceFrames reference = fixtures::referenceDecode(controlFile(), {}, 100);
    ASSERT_EQ(oracle().frames.size(), reference.frames.size());
    for (size_t n = 0; n < reference.frames.size(); ++n)
        ASSERT_TRUE(testing_support::SamePicture({reference.width, reference.height, reference.frames[n].data()},
                                                 oracle().frames[n]))
            << "frame " << n;
}

TEST(FrameCheck, PassesTheRightSource)
{
    EXPECT_TRUE(testing_support::MatchesOracle(faulty(Fault::None), oracle()));
    EXPECT_TRUE(testing_support::MatchesOracle(faulty(Fault::None),
                                               testing_support::Oracle(controlFile(), testing_support::OracleKind::Digests)));
}

TEST(FrameCheck, CatchesAFrameOffByOne)
{
    const testing::AssertionResult inOrder = testing_support::FrontToBackMatches(*faulty(Fault::OneAheadFromTheMiddle)(), oracle());
    ASSERT_FALSE(inOrder);
    EXPECT_THAT(inOrder.message(), HasSubstr("frame 50:"));
    const testing::AssertionResult walked = testing_support::RandomWalkMatches(faulty(Fault::OneAheadFromTheMiddle), oracle());
    ASSERT_FALSE(walked);
    EXPECT_THAT(walked.message(), HasSubstr("seed 20260301"));
}

TEST(FrameCheck, CatchesOnePixel)
{
    for (testing_support::OracleKind kind : {testing_support::OracleKind::Pixels, testing_support::OracleKind::Digests}) {
        const OracleFrames& expected = testing_support::Oracle(controlFile(), kind);
        const testing::AssertionResult inOrder =
            testing_support::FrontToBackMatches(*faulty(Fault::OnePixelOfOneFrame)(), expected);
        ASSERT_FALSE(inOrder);
        EXPECT_THAT(inOrder.message(), HasSubstr("frame 37:"));
        if (kind == testing_support::OracleKind::Pixels) {
            EXPECT_THAT(inOrder.message(), HasSubstr("1 pixels differ, the first at (7, " + std::to_string(240 - 1 - 5) + ")"));
        }
        EXPECT_FALSE(testing_support::RandomWalkMatches(faulty(Fault::OnePixelOfEveryFrame), expected));
    }
}

// Right front to back, wrong after a jump: only the walk sees it.
TEST(FrameCheck, WalkCatchesWhatOnlyJumpsGetWrong)
{
    EXPECT_TRUE(testing_support::FrontToBackMatches(*faulty(Fault::StaleAfterJumps)(), oracle()));
    const testing::AssertionResult walked = testing_support::RandomWalkMatches(faulty(Fault::StaleAfterJumps), oracle());
    ASSERT_FALSE(walked);
    EXPECT_THAT(walked.message(), HasSubstr("walk "));
}

TEST(FrameCheck, CatchesAWrongCount)
{
    const testing::AssertionResult counted = testing_support::FrontToBackMatches(*faulty(Fault::OneFrameTooMany)(), oracle());
    ASSERT_FALSE(counted);
    EXPECT_THAT(counted.message(), HasSubstr("101 frames, the oracle's 100"));
}

// A seed from the environment replaces the fixed one, to walk a failing walk again.
TEST(FrameCheck, WalksTheSeedItIsGiven)
{
    testing_support::ScopedEnv seed("AVI2ORV_WALK_SEED", "77");
    const testing::AssertionResult walked = testing_support::RandomWalkMatches(faulty(Fault::OneAheadFromTheMiddle), oracle());
    ASSERT_FALSE(walked);
    EXPECT_THAT(walked.message(), HasSubstr("seed 77"));
}

}  // namespace
