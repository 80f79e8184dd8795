#include "platform/mediaplayer/play_schedule.h"

#include <algorithm>
#include <cmath>

namespace avi2orv::media {

namespace {
// Damaged headers claim absurd rates; beyond these a play is either a blur or
// a still, and the arithmetic below stays far from overflowing.
constexpr double kMinRate = 0.01, kMaxRate = 1000.0;
constexpr double kMaxOffsetNanos = 1e17;
// Frames further apart than this on a file's time line are stamps that jumped.
constexpr double kLongestFrameNanos = 10e9;
}  // namespace

PlaySchedule::PlaySchedule(int32_t first, int32_t end, double framesPerSecond, Clock::time_point start)
    : first_(first), end_(std::max(first, end)),
      nanosPerFrame_(1e9 / std::clamp(std::isfinite(framesPerSecond) ? framesPerSecond : 25.0, kMinRate, kMaxRate)),
      start_(start)
{
}

PlaySchedule::PlaySchedule(int32_t first, int32_t end, double framesPerSecond, Clock::time_point start,
                           const std::function<double(int32_t)>& seconds)
    : PlaySchedule(first, end, framesPerSecond, start)
{
    offsets_.reserve(size_t(end_ - first_) + 1);
    offsets_.push_back(0);
    double latest = seconds(first_);  // the latest place of a frame so far
    for (int32_t n = first_ + 1; n < end_; ++n) {
        const double at = seconds(n);
        double step = (at - latest) * 1e9;
        if (!std::isfinite(step) || std::abs(step) > kLongestFrameNanos) {
            step = nanosPerFrame_;
            latest = at;
        } else if (step > 0) {
            latest = at;
        }
        // Whole nanoseconds, as due() tells them.
        offsets_.push_back(std::min(offsets_.back() + std::round(std::max(step, 0.0)), kMaxOffsetNanos));
    }
    if (end_ > first_) offsets_.push_back(std::min(offsets_.back() + std::round(nanosPerFrame_), kMaxOffsetNanos));
}

double PlaySchedule::offsetNanos(int32_t frame) const
{
    const int32_t k = std::max(frame - first_, 0);
    if (offsets_.empty()) return std::min(double(k) * nanosPerFrame_, kMaxOffsetNanos);
    return offsets_[size_t(std::min(k, end_ - first_))];
}

Clock::time_point PlaySchedule::due(int32_t frame) const
{
    return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(std::llround(offsetNanos(frame))));
}

int32_t PlaySchedule::frameAt(Clock::time_point t) const
{
    if (t < start_) return first_;
    double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count());
    if (!offsets_.empty()) {
        // The last frame whose offset has come; offsets never fall.
        const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), elapsed);
        return first_ + int32_t(it - offsets_.begin()) - 1;
    }
    double estimate = std::min(std::floor(elapsed / nanosPerFrame_), double(end_ - first_));
    int32_t frame = first_ + int32_t(estimate);
    // due() is the rule; the estimate may be one off where it rounds.
    while (frame < end_ && due(frame + 1) <= t) ++frame;
    while (frame > first_ && due(frame) > t) --frame;
    return frame;
}

}  // namespace avi2orv::media
