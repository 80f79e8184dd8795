// The codec of a fourcc is the one FFmpeg's own tables give it, whether our
// table of the usual tags answers or FFmpeg's tables, loaded for the rare ones.
#include "platform/decoder/container/codec_tags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

namespace {

// Asks the RIFF table first and the MOV table second, and the first that knows the tag decides.
// The null pointer ends the list and must stay last.
AVCodecID ffmpegs(uint32_t fourcc)
{
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    return av_codec_get_id(tables, fourcc);
}

// The lowest byte is the first character, as MKTAG packs them, so MKTAG('I', 'V', '5', '0') reads
// "IV50".
std::string text(uint32_t fourcc)
{
    return {char(fourcc), char(fourcc >> 8), char(fourcc >> 16), char(fourcc >> 24)};
}

TEST(CodecTags, TheUsualTagsNameTheCodecsFFmpegsTablesGiveThem)
{
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(decoder::commonCodecTags().empty());
    for (const decoder::CodecTag& tag : decoder::commonCodecTags()) {
        EXPECT_EQ(tag.id, ffmpegs(tag.fourcc)) << text(tag.fourcc);
        EXPECT_EQ(decoder::codecOf(tag.fourcc), tag.id) << text(tag.fourcc);
    }
}

TEST(CodecTags, TheUsualSoundTagsNameTheCodecsFFmpegsTableGivesThem)
{
    // Sound tags are the 16-bit format tags of WAVEFORMATEX, hence the RIFF audio table alone, the
    // cast and the hexadecimal messages.
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    for (const decoder::CodecTag& tag : decoder::commonSoundTags()) {
        EXPECT_EQ(tag.id, av_codec_get_id(tables, tag.fourcc)) << std::hex << tag.fourcc;
        EXPECT_EQ(decoder::soundCodecOf(uint16_t(tag.fourcc)), tag.id) << std::hex << tag.fourcc;
    }
    for (uint16_t rare : {0x0161, 0x0031, 0x0401}) {
        // Makes sure FFmpeg knows the tag; otherwise both sides could agree on AV_CODEC_ID_NONE.
        ASSERT_NE(av_codec_get_id(tables, rare), AV_CODEC_ID_NONE) << std::hex << rare;
        EXPECT_EQ(decoder::soundCodecOf(rare), av_codec_get_id(tables, rare)) << std::hex << rare;
    }
}

TEST(CodecTags, RareTagsAreLookedUpInFFmpegsTables)
{
    for (uint32_t fourcc : {MKTAG('I', 'V', '5', '0'), MKTAG('V', 'P', '6', 'F'), MKTAG('L', 'A', 'G', 'S'),
                            MKTAG('T', 'S', 'C', 'C'), MKTAG('a', 'p', 'c', 'h'), MKTAG('x', 'V', 'i', 'D'),
                            MKTAG('m', 'p', '4', 'v'), MKTAG('U', 'L', 'R', 'G'), 0u}) {
        // The zero tag in the list has to name a codec as well, so it must not be treated as a
        // missing one.
        ASSERT_NE(ffmpegs(fourcc), AV_CODEC_ID_NONE) << text(fourcc);
        EXPECT_EQ(decoder::codecOf(fourcc), ffmpegs(fourcc)) << text(fourcc);
    }
    EXPECT_EQ(decoder::codecOf(MKTAG('H', 'E', 'V', 'C')), AV_CODEC_ID_HEVC);
    // A tag found nowhere gives AV_CODEC_ID_NONE.
    EXPECT_EQ(decoder::codecOf(MKTAG('Q', 'Q', 'Q', 'Q')), AV_CODEC_ID_NONE);
}

}  // namespace
