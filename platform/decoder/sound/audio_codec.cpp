/*
 * Turns the format header of a sound track into an opened FFmpeg decoder. The format tag, or the
 * sub-format of an extensible header, names the codec, and for PCM the sample width settles which
 * variant; openAudioDecoder then fills a context from the same header. The last two functions tell
 * a caller how to feed the chunks and whether decoding can begin at any of them. Nothing is kept
 * between calls.
 */
#include "platform/decoder/sound/audio_codec.h"

#include "platform/decoder/container/codec_tags.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/container/riff.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

namespace decoder {

namespace {

constexpr uint16_t kExtensible = 0xfffe;
constexpr size_t kExtensibleBytes = 22;  // wValidBitsPerSample, dwChannelMask, SubFormat
constexpr int kMaxChannels = 64;
// Also keeps the rate within an int, to which openAudioDecoder casts it.
constexpr uint32_t kMaxSampleRate = 1536000;

using riff::le16;

// The format tag that names the codec: a WAVE_FORMAT_EXTENSIBLE stream keeps it
// in the first two bytes of its sub-format GUID.
uint16_t codecTag(const AudioTrack& track)
{
    const std::vector<uint8_t> extra = track.extraData();
    // The GUID begins after 2 + 4 bytes, at byte 6. When the extra data is too short for one, the
    // extensible tag itself is returned.
    if (track.formatTag() == kExtensible && extra.size() >= kExtensibleBytes) return le16(&extra[6]);
    return track.formatTag();
}

// What follows the extensible part is the codec's own data.
std::vector<uint8_t> codecData(const AudioTrack& track)
{
    std::vector<uint8_t> extra = track.extraData();
    // The same test as in codecTag, so that tag and data are read from the same form of header.
    // Exactly 22 bytes leave nothing for the codec.
    if (track.formatTag() == kExtensible && extra.size() >= kExtensibleBytes)
        extra.erase(extra.begin(), extra.begin() + kExtensibleBytes);
    return extra;
}

AVCodecID pcmCodec(int bits, bool floating)
{
    // Widths round up to whole bytes: 12 bits become 2 bytes, 20 become 3. Zero bits, and floats
    // of other than 4 or 8 bytes, give no codec.
    switch ((bits + 7) / 8) {
    case 1: return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_U8;
    case 2: return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S16LE;
    case 3: return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S24LE;
    case 4: return floating ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_S32LE;
    case 8: return floating ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_S64LE;
    default: return AV_CODEC_ID_NONE;
    }
}

}  // namespace

AVCodecID audioCodecOf(const AudioTrack& track)
{
    const AVCodecID id = soundCodecOf(codecTag(track));
    // These two ids stand for integer and floating PCM in general; the header's bit depth picks
    // the real one.
    if (id == AV_CODEC_ID_PCM_S16LE) return pcmCodec(track.bitsPerSample(), false);
    if (id == AV_CODEC_ID_PCM_F32LE) return pcmCodec(track.bitsPerSample(), true);
    return id;
}

CodecContextPtr openAudioDecoder(const AudioTrack& track)
{
    const AVCodecID id = audioCodecOf(track);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    const int channels = track.channels();
    // A rate of zero would also make the time base below 1/0.
    if (!codec || channels < 1 || channels > kMaxChannels || track.samplesPerSec() == 0 ||
        track.samplesPerSec() > kMaxSampleRate)
        throw NoAudioError("no decodable audio stream");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw NoAudioError("out of memory");
    ctx->sample_rate = int(track.samplesPerSec());
    // The layout follows from the channel count alone; the header's channel mask is not consulted.
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->block_align = track.blockAlign();
    // Widened before multiplying, since from 536870912 bytes a second the product no longer fits
    // 32 bits.
    ctx->bit_rate = int64_t(track.avgBytesPerSec()) * 8;
    ctx->bits_per_coded_sample = track.bitsPerSample();
    ctx->codec_tag = codecTag(track);
    ctx->thread_count = 1;
    // Packet times count in samples.
    ctx->pkt_timebase = AVRational{1, ctx->sample_rate};
    const std::vector<uint8_t> data = codecData(track);
    if (!data.empty()) {
        // Has to be in place before avcodec_open2, as decoders read their configuration while
        // opening.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) throw NoAudioError("out of memory");
        std::memcpy(ctx->extradata, data.data(), data.size());
        ctx->extradata_size = int(data.size());
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) throw NoAudioError("the audio decoder refuses the stream");
    return ctx;
}

bool needsParser(const AudioTrack& track, AVCodecID id)
{
    // AAC with its configuration in the header is stored one raw frame per
    // chunk; the parser only knows the ADTS form.
    if (id == AV_CODEC_ID_AAC && !codecData(track).empty()) return false;
    // Opened only to see whether FFmpeg has a parser for the codec.
    AVCodecParserContext* parser = av_parser_init(id);
    if (!parser) return false;
    av_parser_close(parser);
    return true;
}

bool decodesWithoutHistory(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    // The prefix must stand at the start of the name, so "pcm_s16le" matches but "adpcm_ms", whose
    // samples build on earlier ones, does not. An unknown id gives false.
    return d && std::strncmp(d->name, "pcm_", 4) == 0;
}

}  // namespace decoder
