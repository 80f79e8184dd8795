/*
 * Moves a TrackBar by keys, wheel, mouse and setters, and checks the position against the number
 * of changed signals. Input of the user raises one signal per actual move, however far it goes;
 * setters raise none and keep the position between min and max. A shared struct sets the range,
 * the position and steps of 2 and 3, so expected positions follow by adding those steps and
 * stopping at the ends.
 */
#include "platform/widgets/track_bar.h"

#include "platform/errors/errors.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

using avi2orv::TrackBar;

namespace {

struct Bar {
    Bar(int32_t min, int32_t max, int32_t position)
    {
        bar.resize(400, 38);
        // Max goes in before min, since a min above max is refused, and the position last, since
        // it is held to the range in force.
        bar.setMax(max);
        bar.setMin(min);
        bar.setPosition(position);
        bar.setLineSize(2);
        bar.setPageSize(3);
    }
    TrackBar bar;
    // Built before the constructor's body runs, so it hears the setup as well: the counts expected
    // in the tests also show that the setup raises nothing.
    QSignalSpy changes{&bar, &TrackBar::changed};
};

struct KeyCase {
    Qt::Key key;
    int32_t expected;
};

class TrackBarKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TrackBarKeys, MoveByLineOrPageSizeAndRaiseOneChange)
{
    Bar b(1, 250, 100);
    QTest::keyClick(&b.bar, GetParam().key);
    // From 100 the arrows go 2 and the page keys 3 either way, while Home and End go to the ends
    // of the range, still with one change.
    EXPECT_EQ(b.bar.Position(), GetParam().expected);
    EXPECT_EQ(b.changes.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, TrackBarKeys,
                         testing::Values(KeyCase{Qt::Key_Right, 102}, KeyCase{Qt::Key_Left, 98},
                                         KeyCase{Qt::Key_Down, 102}, KeyCase{Qt::Key_Up, 98},
                                         KeyCase{Qt::Key_PageDown, 103}, KeyCase{Qt::Key_PageUp, 97},
                                         KeyCase{Qt::Key_Home, 1}, KeyCase{Qt::Key_End, 250}));

// The wheel steps as the arrow keys do: a notch up as Up, a notch down as
// Down. Finer wheels add up to notches; each event moves once.
TEST(TrackBar, TheWheelStepsAsTheArrowKeys)
{
    // Position and changes are running totals after the turn, as one bar takes all the turns in
    // order.
    struct Turn {
        QPoint delta;
        int32_t position;
        int changes;
    };
    // From 100, -240 is two notches in one event: 4 positions, one change. The first 60 is kept as
    // half a notch and the second completes it; -40 and -80 add up likewise. A sideways 120 counts
    // as a notch up. 12000 is 100 notches, or 200 positions, and stops at 1, where one more notch
    // changes nothing.
    const Turn turns[] = {
        {{0, 120}, 98, 1},  {{0, -120}, 100, 2}, {{0, -240}, 104, 3}, {{0, 60}, 104, 3},
        {{0, 60}, 102, 4},  {{0, -40}, 102, 4},  {{0, -80}, 104, 5},  {{120, 0}, 102, 6},
        {{0, 12000}, 1, 7}, {{0, 120}, 1, 7},
    };
    Bar b(1, 250, 100);
    for (const Turn& t : turns) {
        QWheelEvent wheel({200, 19}, {200, 19}, {}, t.delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&b.bar, &wheel);
        // Accepted even when the position stays, so a part of a notch or a turn at the end is not
        // passed on to a parent widget.
        EXPECT_TRUE(wheel.isAccepted());
        EXPECT_EQ(b.bar.Position(), t.position) << t.delta.x() << "," << t.delta.y();
        EXPECT_EQ(b.changes.count(), t.changes) << t.delta.x() << "," << t.delta.y();
    }
}

// 249 + 3 is cut to 250, which is a move and raises one change; Right at 250 moves nothing and
// raises none.
TEST(TrackBar, KeysStopAtTheEndsWithoutAChange)
{
    Bar b(1, 250, 249);
    QTest::keyClick(&b.bar, Qt::Key_PageDown);
    EXPECT_EQ(b.bar.Position(), 250);
    QTest::keyClick(&b.bar, Qt::Key_Right);
    EXPECT_EQ(b.bar.Position(), 250);
    EXPECT_EQ(b.changes.count(), 1);
}

TEST(TrackBar, SettingPropertiesFromCodeRaisesNothingAndKeepsPositionInRange)
{
    Bar b(1, 250, 200);
    b.bar.setMax(120);
    EXPECT_EQ(b.bar.Position(), 120);
    // The range is now the single value 120, so -5 ends there; once min is 1 again, the same -5
    // ends at 1.
    b.bar.setMin(120);
    EXPECT_EQ(b.bar.Position(), 120);
    b.bar.setPosition(-5);
    EXPECT_EQ(b.bar.Position(), 120);
    b.bar.setMin(1);
    b.bar.setPosition(-5);
    EXPECT_EQ(b.bar.Position(), 1);
    b.bar.setSelStart(3);
    b.bar.setSelEnd(7);
    EXPECT_EQ(b.bar.SelStart(), 3);
    EXPECT_EQ(b.bar.SelEnd(), 7);
    EXPECT_EQ(b.changes.count(), 0);
}

TEST(TrackBar, MaxBelowMinIsRefusedAndTheRangeKept)
{
    Bar b(1, 250, 50);
    try {
        b.bar.setMax(0);
        // FAIL returns from the test and throws nothing, so the handler below cannot catch it.
        FAIL() << "no error";
    } catch (const avi2orv::PropertyError& e) {
        EXPECT_STREQ(e.what(), "TTrackBar property out of range");
    }
    EXPECT_THROW(b.bar.setMin(251), avi2orv::PropertyError);
    // A refused bound leaves both ends and the position untouched.
    EXPECT_EQ(b.bar.Min(), 1);
    EXPECT_EQ(b.bar.Max(), 250);
    EXPECT_EQ(b.bar.Position(), 50);
}

TEST(TrackBar, PositionsAre32Bit)
{
    // 70000 does not fit in 16 bits, so a narrower position anywhere on the way would show. 99999
    // + 2 then stops at 100000.
    Bar b(1, 100000, 70000);
    QTest::keyClick(&b.bar, Qt::Key_PageDown);
    EXPECT_EQ(b.bar.Position(), 70003);
    b.bar.setPosition(99999);
    QTest::keyClick(&b.bar, Qt::Key_Right);
    EXPECT_EQ(b.bar.Position(), 100000);
}

TEST(TrackBar, APressBesideTheThumbJumpsThereAndDraggingFollows)
{
    Bar b(1, 101, 1);
    b.bar.show();
    const int y = b.bar.thumbRect().center().y();
    // The thumb is at the far left, so the middle of the range lies well outside it and the press
    // itself jumps there.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, QPoint(b.bar.xOfPosition(51), y));
    EXPECT_EQ(b.bar.Position(), 51);
    QTest::mouseMove(&b.bar, QPoint(b.bar.xOfPosition(76), y));
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(b.bar.xOfPosition(76), y));
    EXPECT_EQ(b.bar.Position(), 76);
    // One change for the press and one for the drag; the release at the same spot adds none.
    EXPECT_EQ(b.changes.count(), 2);
}

TEST(TrackBar, PressingTheThumbItselfDoesNotMoveIt)
{
    Bar b(1, 1000, 500);
    b.bar.show();
    // Three pixels off the centre is still on the thumb. With 1000 positions on a bar 400 pixels
    // wide, a jump to the pointer would move it by 7 or more, so it could not go unseen.
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, b.bar.thumbRect().center() + QPoint(3, 0));
    EXPECT_EQ(b.bar.Position(), 500);
    EXPECT_EQ(b.changes.count(), 0);
}

}  // namespace
