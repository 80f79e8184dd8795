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

// The codec a WAVE format tag names, as FFmpeg's Windows sound tags give it.
AVCodecID soundCodecOf(uint16_t formatTag);

// The tags both know without FFmpeg's tables (which live in libavformat, loaded
// only for the rare tags): the usual ones.
struct CodecTag {
    uint32_t fourcc;
    AVCodecID id;
};
std::span<const CodecTag> commonCodecTags();
std::span<const CodecTag> commonSoundTags();

}  // namespace decoder
