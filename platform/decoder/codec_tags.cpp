#include "platform/decoder/codec_tags.h"

extern "C" {
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace decoder {

namespace {

// The tags that real-world AVI writers put in biCompression, each naming the
// codec FFmpeg's own tables give it (a test holds the two side by side). What is
// not here is looked up in FFmpeg's tables, which live in libavformat: loaded
// only then, so that a program opening the usual files never loads libavformat
// and the many libraries behind it.
constexpr CodecTag kCommonTags[] = {
    {MKTAG('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG}, {MKTAG('m', 'j', 'p', 'g'), AV_CODEC_ID_MJPEG},
    {MKTAG('A', 'V', 'D', 'J'), AV_CODEC_ID_MJPEG},
    {MKTAG('d', 'm', 'b', '1'), AV_CODEC_ID_MJPEG}, {MKTAG('J', 'P', 'G', 'L'), AV_CODEC_ID_MJPEG},
    {MKTAG('H', '2', '6', '4'), AV_CODEC_ID_H264},  {MKTAG('h', '2', '6', '4'), AV_CODEC_ID_H264},
    {MKTAG('X', '2', '6', '4'), AV_CODEC_ID_H264},  {MKTAG('x', '2', '6', '4'), AV_CODEC_ID_H264},
    {MKTAG('a', 'v', 'c', '1'), AV_CODEC_ID_H264},  {MKTAG('D', 'A', 'V', 'C'), AV_CODEC_ID_H264},
    {MKTAG('F', 'M', 'P', '4'), AV_CODEC_ID_MPEG4}, {MKTAG('D', 'I', 'V', 'X'), AV_CODEC_ID_MPEG4},
    {MKTAG('D', 'X', '5', '0'), AV_CODEC_ID_MPEG4}, {MKTAG('X', 'V', 'I', 'D'), AV_CODEC_ID_MPEG4},
    {MKTAG('x', 'v', 'i', 'd'), AV_CODEC_ID_MPEG4}, {MKTAG('M', 'P', '4', 'S'), AV_CODEC_ID_MPEG4},
    {MKTAG('M', '4', 'S', '2'), AV_CODEC_ID_MPEG4}, {MKTAG('M', 'P', '4', 'V'), AV_CODEC_ID_MPEG4},
    {MKTAG('3', 'I', 'V', '2'), AV_CODEC_ID_MPEG4}, {MKTAG('D', 'I', 'V', '3'), AV_CODEC_ID_MSMPEG4V3},
    {MKTAG('M', 'P', '4', '3'), AV_CODEC_ID_MSMPEG4V3}, {MKTAG('M', 'P', '4', '2'), AV_CODEC_ID_MSMPEG4V2},
    {MKTAG('W', 'M', 'V', '1'), AV_CODEC_ID_WMV1},  {MKTAG('W', 'M', 'V', '2'), AV_CODEC_ID_WMV2},
    {MKTAG('W', 'M', 'V', '3'), AV_CODEC_ID_WMV3},  {MKTAG('W', 'V', 'C', '1'), AV_CODEC_ID_VC1},
    {MKTAG('V', 'P', '8', '0'), AV_CODEC_ID_VP8},   {MKTAG('V', 'P', '9', '0'), AV_CODEC_ID_VP9},
    {MKTAG('F', 'F', 'V', '1'), AV_CODEC_ID_FFV1},  {MKTAG('H', 'F', 'Y', 'U'), AV_CODEC_ID_HUFFYUV},
    {MKTAG('F', 'F', 'V', 'H'), AV_CODEC_ID_FFVHUFF}, {MKTAG('C', 'V', 'I', 'D'), AV_CODEC_ID_CINEPAK},
    {MKTAG('M', 'S', 'V', 'C'), AV_CODEC_ID_MSVIDEO1}, {MKTAG('C', 'R', 'A', 'M'), AV_CODEC_ID_MSVIDEO1},
    {MKTAG('d', 'v', 's', 'd'), AV_CODEC_ID_DVVIDEO}, {MKTAG('m', 'p', 'g', '2'), AV_CODEC_ID_MPEG2VIDEO},
    {MKTAG('M', 'P', 'G', '2'), AV_CODEC_ID_MPEG2VIDEO}, {MKTAG('I', '4', '2', '0'), AV_CODEC_ID_RAWVIDEO},
    {MKTAG('Y', 'U', 'Y', '2'), AV_CODEC_ID_RAWVIDEO}, {MKTAG('U', 'Y', 'V', 'Y'), AV_CODEC_ID_RAWVIDEO},
    {MKTAG('Y', 'V', '1', '2'), AV_CODEC_ID_RAWVIDEO},
};

// FFmpeg's Windows tags, then those that writers borrowed from QuickTime
// (ProRes, ...), from libavformat loaded at the first look-up that needs them.
AVCodecID tableOfFFmpeg(uint32_t fourcc)
{
    struct AVCodecTag;
    using Tables = const AVCodecTag* (*)();
    using Lookup = AVCodecID (*)(const AVCodecTag* const*, unsigned);
    static const struct Library {
        Tables riff = nullptr, mov = nullptr;
        Lookup lookup = nullptr;
        Library()
        {
            const std::string name = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept to the end
            if (!handle) return;
            riff = reinterpret_cast<Tables>(dlsym(handle, "avformat_get_riff_video_tags"));
            mov = reinterpret_cast<Tables>(dlsym(handle, "avformat_get_mov_video_tags"));
            lookup = reinterpret_cast<Lookup>(dlsym(handle, "av_codec_get_id"));
        }
    } library;
    if (!library.riff || !library.mov || !library.lookup) return AV_CODEC_ID_NONE;
    const AVCodecTag* const tables[] = {library.riff(), library.mov(), nullptr};
    return library.lookup(tables, fourcc);
}

}  // namespace

std::span<const CodecTag> commonCodecTags() { return kCommonTags; }

AVCodecID codecOf(uint32_t fourcc)
{
    for (const CodecTag& tag : kCommonTags)
        if (tag.fourcc == fourcc) return tag.id;
    AVCodecID id = tableOfFFmpeg(fourcc);
    if (id != AV_CODEC_ID_NONE) return id;
    for (uint32_t hevc : {MKTAG('H', 'E', 'V', 'C'), MKTAG('H', '2', '6', '5'), MKTAG('X', '2', '6', '5'),
                          MKTAG('h', 'v', 'c', '1'), MKTAG('h', 'e', 'v', '1')})
        if (fourcc == hevc) return AV_CODEC_ID_HEVC;
    return AV_CODEC_ID_NONE;
}

}  // namespace decoder
