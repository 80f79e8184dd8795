/*
 * Compares frames handed out by a FrameSource with the oracle's and words each mismatch as a gtest
 * AssertionResult. MatchesOracle opens one source for the front-to-back pass, drops it, then lets
 * the random walk open a fresh one per start. Both passes go through frameMatches, which turns
 * exceptions and absent pictures into results, and on to SamePicture, which compares pixels if the
 * oracle has them and MD5s otherwise. Messages gain context on the way up: position, then frame
 * number, then pass or walk.
 */
#include "tests/support/frame_check.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <random>
#include <sstream>
#include <vector>

namespace testing_support {
namespace {

// Rearranges the padded, bottom-up BGR rows into the oracle's layout, so that bytes and MD5s can
// be compared directly. With width 5 the stride is 16 for 15 bytes of colour, and in a picture 4
// high output row 0 is read from offset 3 * 16 = 48. The padding byte is never copied, so its
// value cannot cause a difference.
std::vector<uint8_t> topDownRgb(const DibView& picture)
{
    std::vector<uint8_t> rgb(size_t(picture.width) * size_t(picture.height) * 3);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.bits + picture.stride() * size_t(picture.height - 1 - y);
        uint8_t* out = &rgb[size_t(y) * size_t(picture.width) * 3];
        for (int32_t x = 0; x < picture.width * 3; x += 3) {
            out[x] = row[x + 2];
            out[x + 1] = row[x + 1];
            out[x + 2] = row[x];
        }
    }
    return rgb;
}

::testing::AssertionResult firstDifference(const std::vector<uint8_t>& got, const OracleFrame& want)
{
    // `first` is the byte index of the first differing triple, and later ones only raise the
    // count. At width 320, byte 1929 is pixel 643, reported as (3, 2) since 643 = 2 * 320 + 3.
    // Both buffers must be the same length, which SamePicture's size check comes first to ensure.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got.size(); i += 3)
        if (got[i] != want.rgb[i] || got[i + 1] != want.rgb[i + 1] || got[i + 2] != want.rgb[i + 2])
            if (differing++ == 0) first = i;
    if (differing == 0) return ::testing::AssertionSuccess();
    const size_t pixel = first / 3;
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << pixel % size_t(want.width)
                                         << ", " << pixel / size_t(want.width) << "): RGB " << int(got[first]) << " "
                                         << int(got[first + 1]) << " " << int(got[first + 2]) << ", the oracle's "
                                         << int(want.rgb[first]) << " " << int(want.rgb[first + 1]) << " "
                                         << int(want.rgb[first + 2]);
}

::testing::AssertionResult frameMatches(FrameSource& source, int32_t n, const OracleFrames& oracle)
{
    // The view points into memory of the source, so it is compared here, before the source is
    // asked for another frame.
    std::optional<DibView> picture;
    try {
        picture = source.frame(n);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "frame " << n << " threw: " << e.what();
    }
    // Where the oracle marks no picture, only an empty result passes; a throw has already failed
    // above.
    if (oracle.frames[size_t(n)].none) {
        if (!picture) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << n << ": a picture where the oracle's is damage";
    }
    if (!picture) return ::testing::AssertionFailure() << "frame " << n << ": no picture";
    ::testing::AssertionResult same = SamePicture(*picture, oracle.frames[size_t(n)]);
    if (!same) return ::testing::AssertionFailure() << "frame " << n << ": " << same.message();
    return same;
}

// An unset or empty variable keeps the fallback. The text is read as decimal, and text that does
// not start with a number gives seed 0.
unsigned walkSeed(unsigned fallback)
{
    const char* text = std::getenv("AVI2ORV_WALK_SEED");
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

// Out of ten equally likely cases, four go one forward, one goes one back, one repeats the frame,
// two jump 2 to 31 frames either way, and the last two land anywhere. Steps past an end stop
// there: from 95 of 100 frames, a jump of 10 gives 99. The sums are 64-bit so they cannot overflow
// before the clamp. `count` must be at least 1.
int32_t nextStep(std::mt19937& random, int32_t n, int32_t count)
{
    const auto clamp = [count](int64_t m) { return int32_t(std::clamp<int64_t>(m, 0, count - 1)); };
    const int32_t shortJump = int32_t(random() % 30) + 2;
    switch (random() % 10) {
    case 0: case 1: case 2: case 3: return clamp(int64_t(n) + 1);
    case 4: return clamp(int64_t(n) - 1);
    case 5: return n;
    case 6: return clamp(int64_t(n) + shortJump);
    case 7: return clamp(int64_t(n) - shortJump);
    default: return int32_t(random() % unsigned(count));
    }
}

}  // namespace

::testing::AssertionResult SamePicture(const DibView& picture, const OracleFrame& expected)
{
    if (picture.width != expected.width || picture.height != expected.height)
        return ::testing::AssertionFailure() << picture.width << "x" << picture.height << ", the oracle's "
                                             << expected.width << "x" << expected.height;
    const std::vector<uint8_t> rgb = topDownRgb(picture);
    // An empty rgb means the oracle holds only digests. The MD5 is then taken over the same
    // unpadded top-down RGB bytes, so a mismatch can be told but not located.
    if (!expected.rgb.empty()) return firstDifference(rgb, expected);
    const Md5 md5 = Md5Of(rgb.data(), rgb.size());
    if (md5 == expected.md5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "MD5 " << Hex(md5) << ", the oracle's " << Hex(expected.md5);
}

::testing::AssertionResult FrontToBackMatches(FrameSource& source, const OracleFrames& oracle)
{
    const int32_t count = source.frameCount();
    // Equal counts are settled first because frameMatches indexes the oracle's frames by n without
    // a check of its own.
    if (size_t(count) != oracle.frames.size())
        return ::testing::AssertionFailure() << count << " frames, the oracle's " << oracle.frames.size();
    // The numbers just outside the range must give no picture. They are asked for before frame 0,
    // so the pass also shows that such requests do not disturb the frames after them.
    for (int32_t n : {int32_t(-1), count})
        if (source.frame(n)) return ::testing::AssertionFailure() << "a picture at " << n << ", outside the frames";
    for (int32_t n = 0; n < count; ++n) {
        ::testing::AssertionResult same = frameMatches(source, n, oracle);
        if (!same) return ::testing::AssertionFailure() << "front to back, " << same.message();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RandomWalkMatches(const SourceOpener& open, const OracleFrames& oracle, WalkPlan plan)
{
    // Stored back into the plan so that the failure message prints the seed really used.
    plan.seed = walkSeed(plan.seed);
    const int32_t count = int32_t(oracle.frames.size());
    if (count == 0) return ::testing::AssertionFailure() << "the oracle has no frames to walk";
    std::mt19937 random(plan.seed);
    for (int start = 0; start < plan.starts; ++start) {
        std::unique_ptr<FrameSource> source;
        try {
            source = open();
        } catch (const std::exception& e) {
            return ::testing::AssertionFailure() << "walk " << start << ": cannot open: " << e.what();
        }
        // The first walk starts at the last frame, with nothing decoded before it, and takes no
        // random number for that. One generator serves all the walks, so a later walk can only be
        // repeated by running those before it.
        int32_t n = start == 0 ? count - 1 : int32_t(random() % unsigned(count));
        std::ostringstream path;
        // The start is checked as well as each step, so 12 steps check 13 frames. The number joins
        // the path before its check, which makes the failing frame the last one listed.
        for (int step = 0; step <= plan.steps; ++step) {
            path << (step ? " " : "") << n;
            ::testing::AssertionResult same = frameMatches(*source, n, oracle);
            if (!same)
                return ::testing::AssertionFailure() << "walk " << start << " (frames " << path.str() << "), seed "
                                                     << plan.seed << ": " << same.message();
            n = nextStep(random, n, count);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesOracle(const SourceOpener& open, const OracleFrames& oracle, WalkPlan plan)
{
    std::unique_ptr<FrameSource> source;
    try {
        source = open();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "cannot open: " << e.what();
    }
    ::testing::AssertionResult inOrder = FrontToBackMatches(*source, oracle);
    if (!inOrder) return inOrder;
    // The first source is destroyed before the walks open theirs, so the two passes never hold the
    // file open together.
    source.reset();
    return RandomWalkMatches(open, oracle, plan);
}

}  // namespace testing_support
