#pragma once

// The decoder of an AVI audio stream, set up from the stream's WAVEFORMATEX.
// Internal to the decoding core.

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/ffmpeg_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decoder {

// The codec the stream's format names, FFmpeg's way: the format tag (or the
// sub-format of WAVE_FORMAT_EXTENSIBLE), PCM told apart by its bit depth.
AVCodecID audioCodecOf(const AudioTrack& track);

// An opened decoder for the stream; throws NoAudioError when there is none or
// the format makes no sense (no channels, no sample rate).
CodecContextPtr openAudioDecoder(const AudioTrack& track);

// Whether the codec's frames may straddle chunks and are found by a parser.
bool needsParser(const AudioTrack& track, AVCodecID id);

// PCM: every sample stands on its own, so decoding may start anywhere.
bool decodesWithoutHistory(AVCodecID id);

}  // namespace decoder
