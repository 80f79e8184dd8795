#pragma once

// The sound of the first audio stream of a file in a container other than
// AVI, read through a demuxer of its own: each decoded frame at its stamp on
// the time line the video's frames lie on, as FFmpeg's decoder gives it once
// it has cut what the container says to cut (priming samples, the edit list's
// trims). Internal to the decoding core.

#include "platform/decoder/sound/audio_source_impl.h"

#include <memory>

namespace decoder {

std::unique_ptr<AudioSource::Impl> MakeFormatAudio(std::shared_ptr<const MediaFile> file, const PcmFormat& out);

}  // namespace decoder
