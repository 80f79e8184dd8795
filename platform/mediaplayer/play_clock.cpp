#include "platform/mediaplayer/play_clock.h"

#include <algorithm>

namespace avi2orv::media {

namespace {
// Sound servers may take a second to start a stream (a null sink that renders
// in long blocks does); only a port that stands still much longer has failed.
constexpr auto kStall = std::chrono::seconds(3);
// They also report what has been heard in steps, and revise their latency now
// and then. The play's time runs on with the steady clock and is drawn towards
// the sound by at most a twentieth of its pace, so that a revision does not
// throw pictures away; it waits when it is ahead of the sound, and jumps only
// when the sound is far ahead.
constexpr double kCatchUp = 0.05;
constexpr auto kJump = std::chrono::milliseconds(200);

}

AudioClock::AudioClock(const AudioPort& port, int sampleRate) : port_(port), rate_(sampleRate), lastMoved_(Clock::now()) {}

Clock::time_point AudioClock::now()
{
    const Clock::time_point steady = Clock::now();
    const Clock::time_point target = heard(steady);
    if (!started_) {
        started_ = true;
        shown_ = target;
    } else {
        const Clock::duration step = steady - lastRead_;
        const Clock::time_point predicted = shown_ + step;
        const Clock::duration error = target - predicted;
        if (error > kJump)
            shown_ = target;
        else
            shown_ = predicted + std::clamp(error, -step, std::chrono::duration_cast<Clock::duration>(step * kCatchUp));
    }
    lastRead_ = steady;
    return shown_;
}

Clock::time_point AudioClock::heard(Clock::time_point steady)
{
    const auto played = [this](int64_t frames) {
        return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::nanoseconds(frames * 1'000'000'000 / rate_));
    };
    if (!fellBack_) {
        const std::optional<int64_t> frames = port_.framesPlayed();
        if (frames && *frames != lastFrames_) {
            if (!firstMove_) firstMove_ = {steady, *frames};
            lastFrames_ = *frames;
            lastMoved_ = steady;
        } else if (!frames || steady - lastMoved_ > kStall) {
            fellBack_ = steady;
        }
    }
    return played(lastFrames_) + (fellBack_ ? steady - *fellBack_ : Clock::duration::zero());
}

double AudioClock::pace() const
{
    // A tenth of a second of playing tells the pace well enough; before, and
    // once the steady clock has taken over, the sample rate is the pace.
    if (!firstMove_ || fellBack_) return rate_;
    const double seconds = std::chrono::duration<double>(lastMoved_ - firstMove_->first).count();
    if (seconds < 0.1) return rate_;
    return std::clamp(double(lastFrames_ - firstMove_->second) / seconds, rate_ / 16.0, rate_ * 16.0);
}

Clock::time_point AudioClock::expected(Clock::time_point t)
{
    const auto ahead = std::chrono::duration<double>(t - now()) * (rate_ / pace());
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(ahead);
}

}  // namespace avi2orv::media
