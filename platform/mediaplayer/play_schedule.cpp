#include "platform/mediaplayer/play_schedule.h"

#include <algorithm>
#include <cmath>

namespace avi2orv::media {

namespace {
// Damaged headers claim absurd rates; beyond these a play is either a blur or
// a still, and the arithmetic below stays far from overflowing.
constexpr double kMinRate = 0.01, kMaxRate = 1000.0;
constexpr double kMaxOffsetNanos = 1e17;
}  // namespace

PlaySchedule::PlaySchedule(int32_t first, int32_t end, double framesPerSecond, Clock::time_point start)
    : first_(first), end_(std::max(first, end)),
      nanosPerFrame_(1e9 / std::clamp(std::isfinite(framesPerSecond) ? framesPerSecond : 25.0, kMinRate, kMaxRate)),
      start_(start)
{
}

Clock::time_point PlaySchedule::due(int32_t frame) const
{
    double offset = std::min(double(std::max(frame - first_, 0)) * nanosPerFrame_, kMaxOffsetNanos);
    return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(std::llround(offset)));
}

int32_t PlaySchedule::frameAt(Clock::time_point t) const
{
    if (t < start_) return first_;
    double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count());
    double estimate = std::min(std::floor(elapsed / nanosPerFrame_), double(end_ - first_));
    int32_t frame = first_ + int32_t(estimate);
    // due() is the rule; the estimate may be one off where it rounds.
    while (frame < end_ && due(frame + 1) <= t) ++frame;
    while (frame > first_ && due(frame) > t) --frame;
    return frame;
}

}  // namespace avi2orv::media
