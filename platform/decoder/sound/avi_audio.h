#pragma once

// The sound of an AVI file's first audio stream: its chunks placed on the time
// line by the stream header (AudioTimeline), so that a damaged stretch cannot
// shift what follows it. Internal to the decoding core.

#include "platform/decoder/sound/audio_source_impl.h"

#include <memory>

namespace decoder {

std::unique_ptr<AudioSource::Impl> MakeAviAudio(std::shared_ptr<const AviFile> file, const PcmFormat& out);

}  // namespace decoder
