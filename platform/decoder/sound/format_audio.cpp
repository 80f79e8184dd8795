#include "platform/decoder/sound/format_audio.h"

#include "platform/decoder/container/format_file.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/sound/audio_codec.h"
#include "platform/decoder/sound/sound_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace decoder {

namespace {

// Decoding after a seek starts this far before the target, so that the codecs
// that carry state from frame to frame (MP3's bit reservoir, the overlap of
// MDCT codecs, Opus's pre-roll) are settled by the time the first sample counts.
constexpr double kPrerollSeconds = 0.25;
// These containers stamp every packet, to the millisecond at worst
// (Matroska): beyond that rounding a stamp that parts from the count of
// decoded samples is a gap in the sound, or an overlap, and is kept; by more
// than ffmpeg's own threshold for such jumps it is the clock that jumped.
constexpr ResyncRules kResync{0.002, 0.02, 10.0};
// Where a seek lands past the point asked for (a demuxer that finds only the
// video's cue points, a transport stream searched by its bytes), it is tried
// again this much further back, and in the end from the start.
constexpr double kSeekBacks[] = {0, 1, 4, 16, 64};
constexpr int kMaxChannels = 64;
constexpr int kMaxSampleRate = 1536000;
// A time beyond this many seconds from zero is damage.
constexpr double kFarthestSeconds = double(int64_t(1) << 40);
constexpr double kFarthestTicks = double(int64_t(1) << 62);

int64_t stampOf(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }

const FormatStream& requireStream(const MediaFile& media)
{
    const std::optional<FormatStream>& s = media.format()->audio();
    if (!s) throw NoAudioError("no audio stream");
    const AVCodecParameters* p = s->parameters.get();
    if (p->ch_layout.nb_channels < 1 || p->ch_layout.nb_channels > kMaxChannels || p->sample_rate <= 0 ||
        p->sample_rate > kMaxSampleRate || s->timeBase.num <= 0 || s->timeBase.den <= 0)
        throw NoAudioError("no decodable audio stream");
    return *s;
}

CodecContextPtr openDecoder(const FormatStream& s)
{
    const AVCodec* codec = avcodec_find_decoder(s.parameters->codec_id);
    if (!codec) throw NoAudioError("no decodable audio stream");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), s.parameters.get()) < 0) throw NoAudioError("out of memory");
    ctx->pkt_timebase = s.timeBase;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) throw NoAudioError("the audio decoder refuses the stream");
    return ctx;
}

double bounded(double seconds) { return std::isfinite(seconds) ? std::clamp(seconds, -kFarthestSeconds, kFarthestSeconds) : 0; }

// Who owns what: the source owns its demuxer and its decoder; the file is
// shared with the video source and any other source on it.
class FormatAudio : public AudioSource::Impl {
public:
    FormatAudio(std::shared_ptr<const MediaFile> media, const PcmFormat& format)
        : media_(std::move(media)), file_(*media_->format()), stream_(requireStream(*media_)),
          decoder_(openDecoder(stream_), format, kResync, stream_.timeBase),
          pcm_(decodesWithoutHistory(stream_.parameters->codec_id))
    {
        if (!packet_) throw NoAudioError("out of memory");
        out = format;
        info.codec = decoder_.codec()->codec->name;
        info.sampleRate = stream_.parameters->sample_rate;
        info.channels = stream_.parameters->ch_layout.nb_channels;
        startOver();
        if (pending_) first_ = Landmark{stampOf(*packet_), packet_->pos, packet_->size};
    }

    void seek(double seconds) override
    {
        seconds = bounded(seconds);
        decoder_.restart(std::llround(seconds * out.sampleRate));
        drained_ = false;
        goTo(pcm_ ? seconds : seconds - kPrerollSeconds);
        // Decoding up to the target here rather than in the first read keeps
        // what a landing far back costs out of the sound device's own thread.
        while (!drained_ && decoder_.queue().end() <= decoder_.queue().readPosition()) decodeNext();
    }

    void read(uint8_t* into, size_t frames) override
    {
        while (decoder_.queue().end() - decoder_.queue().readPosition() < int64_t(frames) && !drained_) decodeNext();
        decoder_.read(into, frames);
    }

    int64_t position() const override { return decoder_.queue().readPosition(); }

private:
    // What tells the stream's first packet from the others.
    struct Landmark {
        int64_t stamp = AV_NOPTS_VALUE;
        int64_t pos = -1;
        int size = 0;
    };

    std::shared_ptr<const MediaFile> media_;
    const FormatFile& file_;
    const FormatStream& stream_;
    SoundDecoder decoder_;
    bool pcm_;
    std::unique_ptr<Demuxer> demuxer_;
    PacketPtr packet_{av_packet_alloc()};
    bool pending_ = false;  // packet_ holds the next packet, read to see where a seek landed
    bool drained_ = false;
    Landmark first_;

    double seconds(int64_t stamp) const { return double(stamp) * stream_.timeBase.num / stream_.timeBase.den; }

    // Leaves the demuxer where the next packet starts at or before `t`.
    void goTo(double t)
    {
        pending_ = false;
        if (first_.stamp == AV_NOPTS_VALUE || t <= seconds(first_.stamp)) return rewind();
        for (double back : kSeekBacks) {
            const double from = t - back;
            if (from <= seconds(first_.stamp)) break;
            const double ticks = std::floor(from * stream_.timeBase.den / stream_.timeBase.num);
            if (std::abs(ticks) > kFarthestTicks) break;
            const auto target = int64_t(ticks);
            if (!demuxer_->seekTimestamp(target) || !demuxer_->next(packet_.get())) break;
            const int64_t landed = stampOf(*packet_);
            if (landed != AV_NOPTS_VALUE && landed <= target) {
                pending_ = true;
                return;
            }
        }
        rewind();
    }

    // Back to the stream's first packet: by a seek where the demuxer is seen
    // to land there, else through a demuxer opened anew.
    void rewind()
    {
        if (demuxer_ && demuxer_->seekStart() && demuxer_->next(packet_.get()) && isFirst(*packet_)) {
            pending_ = true;
            return;
        }
        startOver();
    }

    bool isFirst(const AVPacket& p) const { return stampOf(p) == first_.stamp && p.pos == first_.pos && p.size == first_.size; }

    void startOver()
    {
        demuxer_ = file_.openDemuxer(stream_);
        pending_ = demuxer_->next(packet_.get());
    }

    void decodeNext()
    {
        if (pending_ || demuxer_->next(packet_.get())) {
            pending_ = false;
            decoder_.beginUnit();
            decoder_.decode(packet_.get());
            av_packet_unref(packet_.get());
        } else {
            decoder_.decode(nullptr);
            decoder_.flush();
            drained_ = true;
        }
    }
};

}  // namespace

std::unique_ptr<AudioSource::Impl> MakeFormatAudio(std::shared_ptr<const MediaFile> file, const PcmFormat& out)
{
    return std::make_unique<FormatAudio>(std::move(file), out);
}

}  // namespace decoder
