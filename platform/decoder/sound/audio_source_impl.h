#pragma once

// What an audio source does for one kind of container. Internal to the
// decoding core: AudioSource picks the implementation for the file it is given.

#include "platform/decoder/sound/audio_source.h"

namespace decoder {

struct AudioSource::Impl {
    virtual ~Impl() = default;

    AudioInfo info;
    PcmFormat out;

    virtual void seek(double seconds) = 0;
    virtual void read(uint8_t* into, size_t frames) = 0;
    virtual int64_t position() const = 0;
};

}  // namespace decoder
