#pragma once

// The sound of the open file, for the plays of the device's worker thread:
// each play starts it at the play's first frame and stops it when the play
// ends, in whatever way it ends. Owned by the play worker, used on its thread;
// the port pulls the samples on a thread of its own while a play runs.

#include "platform/decoder/sound/audio_source.h"
#include "platform/mediaplayer/audio_port.h"
#include "platform/mediaplayer/play_clock.h"

#include <atomic>
#include <memory>

namespace avi2orv::media {

class SoundOutput {
public:
    // Throws decoder::NoAudioError when the file has no sound that can be played.
    SoundOutput(std::shared_ptr<const decoder::MediaFile> file, std::unique_ptr<AudioPort> port);
    ~SoundOutput();

    // Starts the sound at `seconds` of the file's time line; the clock runs by
    // it, and the sound stops when the clock is destroyed. A port that cannot
    // play gives a steady clock and no sound.
    std::unique_ptr<PlayClock> start(double seconds);

private:
    class Running;

    size_t pull(uint8_t* into, size_t frames);

    std::unique_ptr<AudioPort> port_;
    decoder::AudioSource source_;
    std::atomic<bool> flowing_{false};
};

}  // namespace avi2orv::media
