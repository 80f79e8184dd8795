// Positions and counters are 32-bit: a file of more than 65,535 frames converts
// whole, past position 65,536 as before it.
#include "tests/convert/window_run.h"

#include "platform/widgets/track_bar.h"

#include <QCheckBox>

namespace conversion_test {
namespace {

// 65,540 frames of 8 x 8; pictures only at chunk 0 and at the last ten, the
// chunks between them empty and so showing picture 0.
fixtures::FixtureSpec LongClip()
{
    fixtures::FixtureSpec spec{.codec = fixtures::Codec::Bgr24, .width = 8, .height = 8, .frames = 65540};
    for (int chunk = 1; chunk < 65530; ++chunk)
        spec.emptyChunks.insert(spec.emptyChunks.end(), chunk);
    return spec;
}

TEST_F(WindowRun, RangeAcross65536IsWrittenWhole)
{
    const fixtures::FixtureSpec clip = LongClip();
    open("long.avi", clip);
    ASSERT_EQ(form().tb->Max(), 65540);
    mark(65534, 65538);
    form().ZeroNum->setChecked(false);
    press();
    expectFiles(clip, NumberedFiles("long", 5, 65534, Positions(65534, 65538)));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
}

TEST_F(WindowRun, InverseRunReachesTheFramesPast65536)
{
    const fixtures::FixtureSpec clip = LongClip();
    open("long.avi", clip);
    mark(2, 65533);
    form().InverseSel->setChecked(true);
    press();
    expectFiles(clip, NumberedFiles("long", 5, 0, Positions(1, 1) + Positions(65534, 65540)));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
}

}  // namespace
}  // namespace conversion_test
