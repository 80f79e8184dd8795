#include "platform/decoder/codec_tags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <initializer_list>

namespace decoder {

AVCodecID codecOf(uint32_t fourcc)
{
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tags, fourcc);
    if (id != AV_CODEC_ID_NONE) return id;
    for (uint32_t hevc : {MKTAG('H', 'E', 'V', 'C'), MKTAG('H', '2', '6', '5'), MKTAG('X', '2', '6', '5'),
                          MKTAG('h', 'v', 'c', '1'), MKTAG('h', 'e', 'v', '1')})
        if (fourcc == hevc) return AV_CODEC_ID_HEVC;
    return AV_CODEC_ID_NONE;
}

}  // namespace decoder
