/*
 * Checks how output names are built and which frames a run takes. A source file name is reduced to
 * a stem, a frame number is padded to a width, and the two are joined with the folder into a path.
 * A run plan turns the track's ends and the two marks into pairs of position and number, either
 * inside the marks or outside them. The small cases are compared as whole lists, while the huge
 * plans are read by index only, since listing them would take billions of entries.
 */
#include "convert/naming.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace avi2orv {
namespace {

// Every frame of a plan, for comparing whole runs.
std::vector<NumberedFrame> PlanRun(const TrackMarks& marks, bool inverse, bool zeroNumbering)
{
    const RunPlan plan(marks, inverse, zeroNumbering);
    std::vector<NumberedFrame> frames;
    for (std::size_t i = 0; i < plan.size(); ++i) frames.push_back(plan[i]);
    return frames;
}


struct StemCase {
    std::string fileName;
    std::string stem;
};

class MakeBaseNameTest : public ::testing::TestWithParam<StemCase> {};

TEST_P(MakeBaseNameTest, MakesTheStem)
{
    // MakeBaseName changes its argument in place, so the parameter is copied first.
    std::string name = GetParam().fileName;
    MakeBaseName(name);
    EXPECT_EQ(name, GetParam().stem);
}

// The name is cut at its first dot, not its last: my.clip2.avi gives my. Digits before the dot
// become x, one for one. With nothing before the dot the stem is the word point, and a name
// without a dot keeps even its digits, as clip7 does.
INSTANTIATE_TEST_SUITE_P(FileNames, MakeBaseNameTest,
                         ::testing::Values(StemCase{"clip01.avi", "clipxx"}, StemCase{"my.clip2.avi", "my"},
                                           StemCase{"Take 3.avi", "Take x"}, StemCase{".avi", "point"},
                                           StemCase{"clip7", "clip7"}, StemCase{"2001.AVI", "xxxx"},
                                           StemCase{"", ""}));

struct NumberCase {
    int32_t number;
    uint16_t digits;
    std::string text;
};

class FormatFrameNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatFrameNumberTest, PadsWithZeros)
{
    EXPECT_EQ(FormatFrameNumber(GetParam().number, GetParam().digits), GetParam().text);
}

// The width is a minimum, so 123456 at five digits stays whole. A minus sign counts towards the
// width and stands after the zeros: -7 at five gives 000-7, and INT32_MIN, 11 characters long,
// gets a single zero at 12.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatFrameNumberTest,
                         ::testing::Values(NumberCase{7, 5, "00007"}, NumberCase{0, 5, "00000"},
                                           NumberCase{12345, 5, "12345"}, NumberCase{123456, 5, "123456"},
                                           NumberCase{7, 1, "7"}, NumberCase{7, 0, "7"},
                                           NumberCase{42, 9, "000000042"}, NumberCase{-7, 5, "000-7"},
                                           NumberCase{INT32_MIN, 12, "0-2147483648"}));

// clip01.avi, 20 frames, marked 10..12, five digits.
struct RunCase {
    // Becomes the test's name suffix, so it must be unique among the cases and hold only letters,
    // digits or underscores.
    const char* mode;
    bool inverse;
    bool zeroNumbering;
    std::vector<int32_t> positions;
    std::vector<std::string> fileNames;
};

// Both ends are included, and first > last gives an empty list. last must be below INT32_MAX, or
// the counter overflows.
std::vector<int32_t> range(int32_t first, int32_t last)
{
    std::vector<int32_t> values;
    for (int32_t v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

std::vector<int32_t> joined(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spells the names out independently of the code under test; %05d has to agree with the 5 digits
// that the test passes to MakeOutputFileName.
std::vector<std::string> names(const std::vector<int32_t>& numbers)
{
    std::vector<std::string> result;
    for (int32_t n : numbers) {
        char name[64];
        std::snprintf(name, sizeof name, "/Orvanta-Link/frames/clipxx%05d.jpg", n);
        result.push_back(name);
    }
    return result;
}

class PlanRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlanRunTest, WritesTheseFramesUnderTheseNames)
{
    const RunCase& run = GetParam();
    std::string stem = "clip01.avi";
    MakeBaseName(stem);

    std::vector<int32_t> positions;
    std::vector<std::string> fileNames;
    // The marks are given as track start, track end, mark in, mark out.
    for (const NumberedFrame& frame : PlanRun(TrackMarks{1, 20, 10, 12}, run.inverse, run.zeroNumbering)) {
        positions.push_back(frame.position);
        fileNames.push_back(MakeOutputFileName("/Orvanta-Link/frames/", stem, frame.number, 5));
    }
    EXPECT_EQ(positions, run.positions);
    EXPECT_EQ(fileNames, run.fileNames);
}

// Numbers count the frames written, except in the plain run, where they equal the positions. The
// inverse run skips 10 to 12 without a gap in its numbers: position 9 is number 9 and position 13
// is number 10, or 8 and 9 when counting from zero.
INSTANTIATE_TEST_SUITE_P(
    Clip01, PlanRunTest,
    ::testing::Values(
        RunCase{"plain", false, false, range(10, 12), names(range(10, 12))},
        RunCase{"zero", false, true, range(10, 12), names(range(0, 2))},
        RunCase{"inverse", true, false, joined(range(1, 9), range(13, 20)), names(range(1, 17))},
        RunCase{"inverseZero", true, true, joined(range(1, 9), range(13, 20)), names(range(0, 16))}),
    [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.mode); });

TEST(PlanRunTest, EmptyRuns)
{
    // The in mark lies after the out mark here, which gives no frames rather than a swapped range;
    // below, the marks cover the whole track, so nothing is left outside them.
    EXPECT_TRUE(PlanRun(TrackMarks{1, 20, 12, 10}, false, false).empty());
    EXPECT_TRUE(PlanRun(TrackMarks{1, 20, 1, 20}, true, false).empty());
}

TEST(PlanRunTest, PositionsBeyondSixteenBitsRunWhole)
{
    // The range crosses 65535, so a 16-bit position would wrap: 65530 to 65540 is 11 frames, the
    // last numbered 10 from zero.
    const auto marked = PlanRun(TrackMarks{1, 70000, 65530, 65540}, false, true);
    ASSERT_EQ(marked.size(), 11u);
    EXPECT_EQ(marked.back(), (NumberedFrame{65540, 10}));

    const auto inverse = PlanRun(TrackMarks{1, 70000, 2, 69999}, true, false);
    ASSERT_EQ(inverse.size(), 2u);
    EXPECT_EQ(inverse.back(), (NumberedFrame{70000, 2}));

    // The last position is the largest int32_t, where a loop counting up to and including it in 32
    // bits would overflow.
    const auto atTheTop = PlanRun(TrackMarks{1, INT32_MAX, INT32_MAX - 1, INT32_MAX}, false, false);
    EXPECT_EQ(atTheTop.size(), 2u);
}

// A header may claim two billion frames: the plan holds none of them until asked.
TEST(PlanRunTest, AHugePlanIsWorkedOutOnDemand)
{
    const RunPlan whole(TrackMarks{1, INT32_MAX, 1, INT32_MAX}, false, true);
    ASSERT_EQ(whole.size(), std::size_t(INT32_MAX));
    EXPECT_EQ(whole[whole.size() - 1], (NumberedFrame{INT32_MAX, INT32_MAX - 1}));

    // Positions 1 and 2 lie before the marks and two more after them. Index 2 is the first beyond
    // the gap: its position jumps to INT32_MAX - 1 while its number goes on to 3.
    const RunPlan inverse(TrackMarks{1, INT32_MAX, 3, INT32_MAX - 2}, true, false);
    ASSERT_EQ(inverse.size(), 4u);
    EXPECT_EQ(inverse[1], (NumberedFrame{2, 2}));
    EXPECT_EQ(inverse[2], (NumberedFrame{INT32_MAX - 1, 3}));
    EXPECT_EQ(inverse[3], (NumberedFrame{INT32_MAX, 4}));
}

}  // namespace
}  // namespace avi2orv
