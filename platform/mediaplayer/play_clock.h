#pragma once

// The time a play runs by. Its readings lie on the play's own time line, which
// begins at Clock::time_point{} with the play's first frame. A play with sound
// runs by the sound that has been heard; one without by the steady clock.

#include "platform/mediaplayer/audio_port.h"
#include "platform/mediaplayer/play_schedule.h"

#include <optional>
#include <utility>

namespace avi2orv::media {

class PlayClock {
public:
    virtual ~PlayClock() = default;
    // How far the play has come.
    virtual Clock::time_point now() = 0;
    // When the steady clock is expected to read `t` of the play's time line; a
    // waiter sleeps until then and asks now() again.
    virtual Clock::time_point expected(Clock::time_point t) = 0;
};

class WallClock : public PlayClock {
public:
    WallClock() : start_(Clock::now()) {}
    Clock::time_point now() override { return Clock::time_point{} + (Clock::now() - start_); }
    Clock::time_point expected(Clock::time_point t) override { return start_ + t.time_since_epoch(); }

private:
    Clock::time_point start_;
};

// Runs by the frames a started port has played. Stopping the port is up to its
// owner. Should the port fail, or stand still for seconds, the play goes on by
// the steady clock from where the sound stood. The time told follows the sound
// smoothly, never going back. A waiter is told when a moment is due at the
// pace the port has kept so far, which is the sample rate for a device in real
// time.
class AudioClock : public PlayClock {
public:
    AudioClock(const AudioPort& port, int sampleRate);
    Clock::time_point now() override;
    Clock::time_point expected(Clock::time_point t) override;

private:
    Clock::time_point heard(Clock::time_point steady);  // what the port says, as it says it
    double pace() const;  // frames played per second of the steady clock

    const AudioPort& port_;
    int rate_;
    bool started_ = false;
    Clock::time_point lastRead_;  // of the steady clock
    Clock::time_point shown_{};   // the play's time told last

    int64_t lastFrames_ = 0;
    Clock::time_point lastMoved_;                 // when the port's count last moved
    std::optional<std::pair<Clock::time_point, int64_t>> firstMove_;
    std::optional<Clock::time_point> fellBack_;  // when the steady clock took over
};

}  // namespace avi2orv::media
