/*
 * Maps the tags in AVI video and sound headers to FFmpeg codec ids. A look-up goes through a small
 * built-in table first, and only a tag missing there causes libavformat to be loaded and its own
 * tables to be asked. The loaded library and its function pointers are shared by all later
 * look-ups. When the library or a needed function cannot be had, those look-ups answer
 * AV_CODEC_ID_NONE instead of failing.
 */
#include "platform/decoder/container/codec_tags.h"

extern "C" {
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <vector>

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

// The format tags of WAVE sound in AVI files, likewise.
constexpr CodecTag kCommonSoundTags[] = {
    {0x0001, AV_CODEC_ID_PCM_S16LE},  {0x0002, AV_CODEC_ID_ADPCM_MS}, {0x0003, AV_CODEC_ID_PCM_F32LE},
    {0x0006, AV_CODEC_ID_PCM_ALAW},   {0x0007, AV_CODEC_ID_PCM_MULAW}, {0x0011, AV_CODEC_ID_ADPCM_IMA_WAV},
    {0x0050, AV_CODEC_ID_MP2},        {0x0055, AV_CODEC_ID_MP3},       {0x00ff, AV_CODEC_ID_AAC},
    {0x2000, AV_CODEC_ID_AC3},
};

// FFmpeg's tables, from libavformat loaded at the first look-up that needs them.
struct FFmpegTables {
    // Declared here without a body: the code only passes pointers to it from one libavformat
    // function to another, so its layout is not needed.
    struct AVCodecTag;
    using Tables = const AVCodecTag* (*)();
    using Lookup = AVCodecID (*)(const AVCodecTag* const*, unsigned);
    // These stay null when the library does not load, and dlsym also gives null for a function it
    // does not find. find() checks for both.
    Tables riffVideo = nullptr, movVideo = nullptr, riffSound = nullptr;
    Lookup lookup = nullptr;

    FFmpegTables()
    {
        // The major version comes from the headers this was built with, so that the library loaded
        // has the matching binary interface.
        const std::string name = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
        // RTLD_NOW resolves the library's symbols at once, so an unusable library fails here and
        // not in a later call. RTLD_LOCAL keeps its symbols out of the look-ups of libraries
        // loaded afterwards.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept to the end
        if (!handle) return;
        riffVideo = reinterpret_cast<Tables>(dlsym(handle, "avformat_get_riff_video_tags"));
        movVideo = reinterpret_cast<Tables>(dlsym(handle, "avformat_get_mov_video_tags"));
        riffSound = reinterpret_cast<Tables>(dlsym(handle, "avformat_get_riff_audio_tags"));
        lookup = reinterpret_cast<Lookup>(dlsym(handle, "av_codec_get_id"));
    }

    static const FFmpegTables& loaded()
    {
        // Built once, on the first call, even when several threads arrive together. A failed load
        // is therefore remembered and not tried again.
        static const FFmpegTables tables;
        return tables;
    }

    // The first table that names the tag decides.
    AVCodecID find(std::initializer_list<Tables> which, uint32_t tag) const
    {
        std::vector<const AVCodecTag*> tables;
        for (Tables table : which) {
            // One missing table ends the whole look-up, even if the others are there: a shortened
            // list could let a later table decide a tag that the missing one should have decided.
            if (!table || !lookup) return AV_CODEC_ID_NONE;
            tables.push_back(table());
        }
        // av_codec_get_id takes no count and reads the list up to a null pointer.
        tables.push_back(nullptr);
        return lookup(tables.data(), tag);
    }
};

AVCodecID inTable(std::span<const CodecTag> table, uint32_t tag)
{
    // Tags are compared exactly, upper and lower case apart, which is why H264 and h264 each have
    // an entry. MKTAG puts the first letter in the lowest byte: MJPG is 0x47504A4D, the value its
    // four bytes give when read as a little-endian number.
    for (const CodecTag& entry : table)
        if (entry.fourcc == tag) return entry.id;
    return AV_CODEC_ID_NONE;
}

}  // namespace

// The spans point at constant tables that last as long as the program, so callers may keep them.
std::span<const CodecTag> commonCodecTags() { return kCommonTags; }
std::span<const CodecTag> commonSoundTags() { return kCommonSoundTags; }

AVCodecID codecOf(uint32_t fourcc)
{
    AVCodecID id = inTable(kCommonTags, fourcc);
    if (id != AV_CODEC_ID_NONE) return id;
    const FFmpegTables& ffmpeg = FFmpegTables::loaded();
    // The order matters where both tables know a tag: the RIFF meaning wins over the QuickTime
    // one.
    id = ffmpeg.find({ffmpeg.riffVideo, ffmpeg.movVideo}, fourcc);
    if (id != AV_CODEC_ID_NONE) return id;
    // Also reached when libavformat could not be loaded, so these five tags are recognised without
    // it.
    for (uint32_t hevc : {MKTAG('H', 'E', 'V', 'C'), MKTAG('H', '2', '6', '5'), MKTAG('X', '2', '6', '5'),
                          MKTAG('h', 'v', 'c', '1'), MKTAG('h', 'e', 'v', '1')})
        if (fourcc == hevc) return AV_CODEC_ID_HEVC;
    return AV_CODEC_ID_NONE;
}

AVCodecID soundCodecOf(uint16_t formatTag)
{
    // Format tag 0x0055 is found here as MP3 and loads nothing. A tag that is not listed, such as
    // 0x0161, goes on to libavformat's RIFF sound table.
    const AVCodecID id = inTable(kCommonSoundTags, formatTag);
    if (id != AV_CODEC_ID_NONE) return id;
    const FFmpegTables& ffmpeg = FFmpegTables::loaded();
    return ffmpeg.find({ffmpeg.riffSound}, formatTag);
}

}  // namespace decoder
