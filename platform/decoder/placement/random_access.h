#pragma once

// Which packets a decode may begin at, by what their bitstream says rather than
// what the container claims: containers call a picture a keyframe that is only
// an intra picture (an H.264 I picture without a recovery point, after which
// later pictures may still refer to earlier ones). Internal to the decoding core.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace decoder {

class RandomAccessReader {
public:
    // `extradata`: the codec's configuration as the container holds it (avcC
    // and hvcC give NAL units with length prefixes, else start codes).
    RandomAccessReader(AVCodecID codec, const std::vector<uint8_t>& extradata);

    // Whether a decode begun at this packet gives it and every picture shown
    // after it right. H.264: an IDR picture, or an intra picture with a recovery
    // point that is exact at once; HEVC: an IRAP picture (IDR, CRA, BLA);
    // MPEG-1/2 and MPEG-4 Visual: an intra picture; VP8 and VP9: a key frame;
    // codecs whose every picture stands alone: every packet; others: the
    // container's keyframe flag.
    bool randomAccess(const uint8_t* data, size_t size, bool containerKey) const;
    // Whether the packet's NAL units fit it, where lengths say where they end:
    // a decoder refuses a packet whose units claim more than it holds, and
    // gives no picture for it.
    bool unitsFit(const uint8_t* data, size_t size) const;

private:
    AVCodecID codec_;
    bool intraOnly_ = false;
    int lengthSize_ = 0;  // bytes of each NAL unit's length prefix; 0 for start codes

    bool h264(const uint8_t* data, size_t size) const;
    bool hevc(const uint8_t* data, size_t size) const;
    template <typename Visit>
    void eachNal(const uint8_t* data, size_t size, Visit&& visit) const;
};

}  // namespace decoder
