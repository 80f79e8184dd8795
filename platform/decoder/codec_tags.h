#pragma once

#include <cstdint>
#include <span>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace decoder {

// The codec a fourcc names in an AVI: FFmpeg's Windows tags, then the tags
// that writers borrowed from QuickTime (ProRes, ...), then those FFmpeg reads
// in AVI files without listing them (HEVC).
AVCodecID codecOf(uint32_t fourcc);

// The tags codecOf knows without FFmpeg's tables: the usual ones.
struct CodecTag {
    uint32_t fourcc;
    AVCodecID id;
};
std::span<const CodecTag> commonCodecTags();

}  // namespace decoder
