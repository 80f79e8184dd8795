/*
 * Checks that the schedule's two directions agree: due gives the time of a frame, frameAt the
 * frame whose turn it is at a time. Times are built from a fixed start, so no test sleeps or reads
 * the clock.
 */
#include "platform/mediaplayer/play_schedule.h"

#include <gtest/gtest.h>

using avi2orv::media::Clock;
using avi2orv::media::PlaySchedule;
using namespace std::chrono_literals;

namespace {

TEST(PlaySchedule, EachFrameHasItsTurnFromItsDueTimeToTheNextOnesCountedFromTheStart)
{
    const Clock::time_point start{};
    for (double fps : {25.0, 29.97, 100.0, 7.0}) {
        const PlaySchedule s(10, 400, fps, start + 1s);
        EXPECT_EQ(s.due(10), start + 1s);
        EXPECT_EQ(s.frameAt(start), 10);
        for (int32_t n = 10; n < 400; ++n) {
            ASSERT_EQ(s.frameAt(s.due(n)), n) << fps;
            // At 25 fps frame 11 is due 40 ms after frame 10, so one nanosecond earlier must still
            // give 10.
            ASSERT_EQ(s.frameAt(s.due(n + 1) - 1ns), n) << fps;
        }
        EXPECT_EQ(s.frameAt(s.due(400)), 400);
        EXPECT_EQ(s.frameAt(s.due(400) + 1h), 400);
        // No error adds up: frame 10 + k is due k / fps after the start, to the nanosecond.
        EXPECT_LE(std::chrono::abs(s.due(400) - (start + 1s) - std::chrono::nanoseconds(int64_t(390 / fps * 1e9))), 1ns);
    }
}

TEST(PlaySchedule, AbsurdRatesFromDamagedHeadersStayUsable)
{
    const Clock::time_point start{};
    for (double fps : {0.0, -5.0, 1e-30, 1e30}) {
        const PlaySchedule s(0, 1'000'000'000, fps, start);
        EXPECT_GT(s.due(1), start) << fps;
        // Equal times pass here, but a due time that overflowed and wrapped below the first would
        // fail.
        EXPECT_GE(s.due(1'000'000'000), s.due(1)) << fps;
        EXPECT_EQ(s.frameAt(s.due(5)), 5) << fps;
    }
}

}  // namespace
