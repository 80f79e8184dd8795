#pragma once

// When each frame of one play is due on screen. Times come from a monotonic
// clock and are computed from the start of the play, never by adding up frame
// durations, so a late frame cannot push the ones after it back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace avi2orv::media {

using Clock = std::chrono::steady_clock;

class PlaySchedule {
public:
    // Frame `first` is due at `start`, the frames after it 1/fps apart; at due(end)
    // the play is over.
    PlaySchedule(int32_t first, int32_t end, double framesPerSecond, Clock::time_point start);
    // For a file whose rate varies: each frame as far after `first` as
    // `seconds` (its place on the file's time line) puts it, the last one
    // lasting 1/fps. A frame placed before one before it is due with that
    // one; one more than ten seconds away from it either way (the stamps
    // jumped) 1/fps after it, and the frames after it go on from there.
    PlaySchedule(int32_t first, int32_t end, double framesPerSecond, Clock::time_point start,
                 const std::function<double(int32_t)>& seconds);

    Clock::time_point due(int32_t frame) const;

    // The frame whose turn it is at `t`: first before the start, end once the play is over.
    int32_t frameAt(Clock::time_point t) const;

    int32_t first() const { return first_; }
    int32_t end() const { return end_; }

private:
    double offsetNanos(int32_t frame) const;

    int32_t first_, end_;
    double nanosPerFrame_;
    Clock::time_point start_;
    std::vector<double> offsets_;  // of each frame from `first` to `end`, when they are placed one by one
};

}  // namespace avi2orv::media
