#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace decoder {

// The codec a fourcc names in an AVI: FFmpeg's Windows tags, then the tags
// that writers borrowed from QuickTime (ProRes, ...), then those FFmpeg reads
// in AVI files without listing them (HEVC).
AVCodecID codecOf(uint32_t fourcc);

}  // namespace decoder
