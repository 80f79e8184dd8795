#pragma once

// Where a play's sound goes: the system's audio output (SystemAudioPort), or in
// the tests a port of their own that takes the samples without any device.

#include "platform/decoder/sound/audio_source.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace avi2orv::media {

class AudioPort {
public:
    // Fills up to `frames` frames of the port's format at `into`; returns how many it filled.
    using Pull = std::function<size_t(uint8_t* into, size_t frames)>;

    virtual ~AudioPort() = default;

    // The format the port plays; the sound is converted to it.
    virtual decoder::PcmFormat format() const = 0;
    // Starts playing what `pull` gives; `pull` is called on a thread of the port's
    // own. False when the port cannot play now.
    virtual bool start(Pull pull) = 0;
    // Stops at once: when it returns, `pull` is called no more and nothing more
    // is heard. Safe to call when not started.
    virtual void stop() = 0;
    // The frames heard since start(), as the listener hears them; empty once
    // the port has failed. Safe on any thread.
    virtual std::optional<int64_t> framesPlayed() const = 0;
};

// Makes the port a file's sound plays through, in a format at `sampleRate`
// where it can; null when there is none (no audio output on this machine).
using AudioPortMaker = std::function<std::unique_ptr<AudioPort>(int sampleRate)>;

}  // namespace avi2orv::media
