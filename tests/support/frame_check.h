#pragma once

// Checks a video source against the oracle, pixel for pixel: every frame
// front to back, then walks of random starts and steps, each from a freshly
// opened source so that nothing decoded before helps. The results say which
// frame differs, where, and the walk's seed, to run the same walk again
// (AVI2ORV_WALK_SEED overrides the fixed default).

#include "tests/support/oracle_frames.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

// A picture as the program hands it out (decoder::DibImage, the C interface's
// packed bitmap): 24-bit BGR rows bottom-up, each padded to 4 bytes.
struct DibView {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* bits = nullptr;
    size_t stride() const { return (size_t(width) * 3 + 3) & ~size_t(3); }
};

// Whatever gives frames by number: the decoding core, the C interface, or a
// test's own stand-in. A view stays valid until the next call.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int32_t frameCount() = 0;
    virtual std::optional<DibView> frame(int32_t n) = 0;  // none: no picture
};

// Opens the file afresh; throws when it cannot.
using SourceOpener = std::function<std::unique_ptr<FrameSource>()>;

::testing::AssertionResult SamePicture(const DibView& picture, const OracleFrame& expected);

// The count, nothing outside it, and every frame in order.
::testing::AssertionResult FrontToBackMatches(FrameSource& source, const OracleFrames& oracle);

struct WalkPlan {
    unsigned seed = 20260301;
    int starts = 10;  // the last frame is always one of them
    int steps = 12;   // after each start: forward, back, in place, short and long jumps
};
::testing::AssertionResult RandomWalkMatches(const SourceOpener& open, const OracleFrames& oracle, WalkPlan plan = {});

// Both of the above, the second on sources of its own.
::testing::AssertionResult MatchesOracle(const SourceOpener& open, const OracleFrames& oracle, WalkPlan plan = {});

}  // namespace testing_support
