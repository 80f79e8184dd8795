#pragma once

// Readers of the stream headers that tell display order, for the codecs whose
// decoders reorder pictures. Internal to the decoding core.

#include "platform/decoder/placement/frame_placement.h"
#include "platform/decoder/placement/start_codes.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <memory>

namespace decoder {

// How many bytes at the front of a chunk are stream headers (sequence
// headers, parameter sets, user data) rather than a picture: what a decoder
// learns from the first chunk about the whole stream. 0 for codecs that say
// nothing of the kind there.
size_t streamHeaderBytes(AVCodecID codec, const std::vector<uint8_t>& chunk);

// Null for a codec that shows its pictures in decoding order.
std::unique_ptr<OrderReader> makeOrderReader(AVCodecID codec, std::vector<uint8_t> extradata, ChunkData read);

}  // namespace decoder
