#include "platform/mediaplayer/play_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A file whose rate varies: each frame is due at its own place on the time
// line, counted from the first frame's, and broken stamps cannot stop a play
// or bunch its frames.
TEST(PlaySchedule, FramesOfAVariableRateAreDueAtTheirPlaces)
{
    const Clock::time_point start{};
    const std::vector<double> seconds = {5.0, 5.1, 5.25, 5.3, 5.29, 5.4, 3605.4, 3605.5, -1.0, -0.9, NAN, 5.0};
    const std::vector<double> due = {0, 0.1, 0.25, 0.3, 0.3, 0.4, 0.44, 0.54, 0.58, 0.68, 0.72, 0.76};
    const PlaySchedule s(10, 22, 25, start, [&](int32_t n) { return seconds.at(size_t(n - 10)); });
    for (int32_t n = 10; n < 22; ++n) {
        const auto expected = start + std::chrono::nanoseconds(std::llround(due[size_t(n - 10)] * 1e9));
        EXPECT_LE(std::chrono::abs(s.due(n) - expected), 1ns) << n;
        // Of two frames due at once, the second has the turn.
        if (n != 13) {
            EXPECT_EQ(s.frameAt(s.due(n)), n) << n;
        }
    }
    EXPECT_EQ(s.frameAt(s.due(13)), 14);
    EXPECT_LE(std::chrono::abs(s.due(22) - (start + 800ms)), 1ns);
    EXPECT_EQ(s.frameAt(s.due(22)), 22);
    EXPECT_EQ(s.frameAt(start + 1h), 22);
    EXPECT_EQ(s.frameAt(start + 99ms), 10);
}

}  // namespace
