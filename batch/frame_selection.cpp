#include "batch/frame_selection.h"

#include <algorithm>
#include <cmath>

namespace batch {
namespace {

// Times closer than this are the same moment: a sample point that falls on a
// frame's start by decimal arithmetic shows that frame, not the one before.
constexpr double kSameMoment = 1e-7;

// Whether the frame at position p is on show at one of the moments 0, S, 2S, ...
bool shownAtAMoment(int32_t position, double every, const decoder::VideoSource& source)
{
    const int32_t n = position - 1;
    const double start = source.presentationSeconds(n);
    const double end = n + 1 < source.info().frameCount ? source.presentationSeconds(n + 1)
                                                        : start + 1.0 / source.info().framesPerSecond();
    const double k = std::max(0.0, std::ceil((start - kSameMoment) / every));
    return k * every < end - kSameMoment;
}

}  // namespace

Stills SelectStills(const avi2orv::RunPlan& plan, bool counted, const Selection& selection,
                    const decoder::VideoSource& source)
{
    Stills stills;
    const int32_t firstNumber = plan.size() ? plan[0].number : 0;
    auto keep = [&](size_t i) {
        const avi2orv::NumberedFrame frame = plan[i];
        const int32_t number = counted ? int32_t(int64_t(firstNumber) + int64_t(stills.size())) : frame.position;
        stills.push_back({frame.position, number});
    };
    for (size_t i = 0; i < plan.size(); i += size_t(selection.every))
        if (!selection.seconds || shownAtAMoment(plan[i].position, *selection.seconds, source)) keep(i);
    return stills;
}

std::vector<size_t> CutPoints(const Stills& stills, const decoder::VideoSource& source)
{
    std::vector<size_t> cuts;
    const bool everyFrame = source.framesIndependent();
    const std::vector<int32_t> keyframes = everyFrame ? std::vector<int32_t>{} : source.keyframes();
    auto key = keyframes.begin();
    for (size_t i = 1; i < stills.size(); ++i) {
        if (everyFrame) {
            cuts.push_back(i);
            continue;
        }
        // The last keyframe at or before this still's frame, found walking
        // forward: the stills' frames ascend.
        const int32_t frame = stills[i].position - 1;
        while (key != keyframes.end() && *key <= frame) ++key;
        if (key != keyframes.begin() && *(key - 1) > stills[i - 1].position - 1) cuts.push_back(i);
    }
    return cuts;
}

}  // namespace batch
