#include "platform/decoder/sound/audio_source.h"

#include "platform/decoder/sound/audio_codec.h"
#include "platform/decoder/sound/audio_timeline.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/sound/pcm_converter.h"
#include "platform/decoder/sound/pcm_queue.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace decoder {

namespace {

// Decoding after a seek starts this far before the target, so that the codecs
// that carry state from frame to frame (MP3's bit reservoir, the overlap of
// MDCT codecs) are settled by the time the first sample counts.
constexpr double kPrerollSeconds = 0.25;
// A frame is put at its time stamp instead of right after the samples before it
// when the two differ by more than the first figure shortly after a disruption
// (a decoding error, a chunk passed over, a change of format), or by more than
// the second at any time. Between disruptions the count of decoded samples
// keeps time: rounded byte rates in headers, and VBR MP3 written with a
// constant rate's header, would otherwise chop the sound.
constexpr double kResyncAfterDisruption = 0.002;
constexpr double kResyncAlways = 0.2;
// PCM and parsed streams go to the decoder in pieces of about this size; a
// chunk of another codec larger than the second figure is taken for damage.
constexpr size_t kPcmPiece = 64 << 10;
constexpr size_t kMaxChunk = 4 << 20;

struct ParserClose {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserClose>;

}  // namespace

size_t PcmFormat::bytesPerSample() const
{
    switch (type) {
    case SampleType::UInt8: return 1;
    case SampleType::Int16: return 2;
    case SampleType::Int32:
    case SampleType::Float: return 4;
    }
    return 2;
}

struct AudioSource::Impl {
    std::shared_ptr<const AviFile> file;
    const AudioTrack& track;
    AudioTimeline timeline;
    PcmFormat out;
    AudioInfo info;
    AVCodecID codecId;
    CodecContextPtr ctx;
    bool parsed;
    bool pcm;
    ParserPtr parser;
    PcmConverter converter;
    PcmQueue queue;
    FramePtr frame{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    std::vector<uint8_t> chunk;  // chunkBytes of data, then zeros for FFmpeg's parsers to read past its end
    size_t chunkBytes = 0;

    size_t nextChunk = 0;
    uint64_t skip_ = 0;  // bytes of the next chunk that a seek passes over
    bool drained = false;
    std::optional<int64_t> follows;  // where the next converted samples go, when they follow on
    size_t disruptedUntil = 0;       // frames go by their stamps until this chunk is decoded
    int lastRate = 0, lastChannels = 0;

    Impl(std::shared_ptr<const AviFile> f, const PcmFormat& format)
        : file(std::move(f)), track(requireTrack(*file)), timeline(track), out(format),
          codecId(audioCodecOf(track)), ctx(openAudioDecoder(track)), parsed(needsParser(track, codecId)),
          pcm(decodesWithoutHistory(codecId)), converter(format),
          queue(format.bytesPerFrame(), format.type == SampleType::UInt8 ? 0x80 : 0)
    {
        if (!frame || !packet) throw NoAudioError("out of memory");
        info.codec = ctx->codec->name;
        info.sampleRate = ctx->sample_rate;
        info.channels = ctx->ch_layout.nb_channels;
        restart(0, 0);
    }

    static const AudioTrack& requireTrack(const AviFile& f)
    {
        if (!f.audio() || f.audio()->chunks.empty() || f.audio()->rate == 0 || f.audio()->scale == 0)
            throw NoAudioError("no audio stream");
        return *f.audio();
    }

    int64_t outputPosition(double seconds) const { return std::llround(seconds * out.sampleRate); }

    void restart(size_t fromChunk, int64_t readPosition)
    {
        queue.clear(readPosition);
        nextChunk = fromChunk;
        drained = false;
        follows.reset();
        disruptedUntil = 0;
        skip_ = 0;
        avcodec_flush_buffers(ctx.get());
        converter.reset();
        parser.reset(parsed ? av_parser_init(codecId) : nullptr);
    }

    void seek(double seconds)
    {
        const double from = pcm ? seconds : seconds - kPrerollSeconds;
        const size_t k = timeline.chunkAt(from);
        restart(k, outputPosition(seconds));
        skip_ = bytesBefore(k, from);
    }

    // How much of chunk k a stream that counts bytes can pass over to reach t:
    // whole blocks, so that decoding starts on a block's border.
    uint64_t bytesBefore(size_t k, double t) const
    {
        if (!timeline.countsBytes() || t <= timeline.chunkStart(k)) return 0;
        const double blocks = (t - timeline.chunkStart(k)) / (double(track.scale) / double(track.rate));
        const uint64_t align = std::max<uint64_t>(track.blockAlign(), 1);
        const uint64_t bytes = uint64_t(std::floor(blocks)) * timeline.sampleSize();
        return std::min<uint64_t>(bytes / align * align, track.chunks[k].size);
    }

    void read(uint8_t* into, size_t frames)
    {
        while (queue.end() - queue.readPosition() < int64_t(frames) && !drained) decodeNext();
        queue.read(into, frames);
    }

    void decodeNext()
    {
        if (nextChunk < timeline.chunkCount()) {
            decodeChunk(nextChunk++);
        } else {
            if (parser) parse(nullptr, 0, timeline.chunkByte(nextChunk), nextChunk);
            decode(nullptr, 0, std::nullopt);
            place(std::nullopt, converter.convert(nullptr));
            drained = true;
        }
    }

    // Reads `size` bytes of the stream's data at byte `from` of chunk k.
    bool readData(size_t k, uint64_t from, size_t size)
    {
        chunk.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
        chunkBytes = file->reader().read(track.chunks[k].offset + from, chunk.data(), size);
        std::fill(chunk.begin() + ptrdiff_t(chunkBytes), chunk.end(), 0);
        return chunkBytes > 0;
    }

    void decodeChunk(size_t k)
    {
        const ChunkRef& c = track.chunks[k];
        const uint64_t skip = std::exchange(skip_, 0);
        if (c.size == 0 || skip >= c.size) return;
        if (c.lost) {
            disrupt();
            return;
        }
        const uint64_t base = timeline.chunkByte(k);
        if (!parser && !pcm) {
            if (c.size <= kMaxChunk && readData(k, 0, c.size))
                decode(chunk.data(), chunkBytes, timeline.chunkStart(k));
            else
                disrupt();
            return;
        }
        // Streams of PCM or of parsed frames are read in pieces: some files keep
        // their whole sound in a handful of chunks.
        const size_t align = std::max<size_t>(track.blockAlign(), 1);
        const size_t piece = std::max(kPcmPiece / align, size_t(1)) * align;
        for (uint64_t at = skip; at < c.size; at += piece) {
            if (!readData(k, at, size_t(std::min<uint64_t>(piece, c.size - at)))) return;
            if (parser)
                parse(chunk.data(), chunkBytes, base + at, k);
            else
                decode(chunk.data(), chunkBytes, timeAt(k, base + at));
        }
    }

    // Where stream byte b lies, if the header tells: by-byte streams place every
    // byte, by-chunk streams only the first byte of each chunk.
    std::optional<double> timeAt(size_t k, uint64_t b) const
    {
        if (timeline.countsBytes()) return timeline.byteTime(b);
        if (b == timeline.chunkByte(k)) return timeline.chunkStart(k);
        return std::nullopt;
    }

    // Feeds the parser bytes that begin at stream byte `base` (null: the end of
    // the stream); each frame it completes is decoded at its own place.
    void parse(const uint8_t* data, size_t size, uint64_t base, size_t k)
    {
        size_t used = 0;
        for (;;) {
            uint8_t* frameData = nullptr;
            int frameSize = 0;
            const int n = av_parser_parse2(parser.get(), ctx.get(), &frameData, &frameSize, data ? data + used : nullptr,
                                           int(size - used), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (n < 0) return;
            used += size_t(n);
            if (frameSize > 0) {
                // The parser hands a frame over once it has taken the bytes up to its end.
                const uint64_t end = base + used;
                const uint64_t start = end >= uint64_t(frameSize) ? end - uint64_t(frameSize) : 0;
                decode(frameData, size_t(frameSize), timeAt(k, start));
            }
            if ((n == 0 && frameSize == 0) || (data && used >= size) || (!data && frameSize == 0)) return;
        }
    }

    void decode(const uint8_t* data, size_t size, std::optional<double> at)
    {
        if (data) {
            if (av_new_packet(packet.get(), int(size)) < 0) return;
            std::copy(data, data + size, packet->data);
            packet->pts = packet->dts = at ? std::llround(*at * ctx->sample_rate) : AV_NOPTS_VALUE;
        }
        int sent = avcodec_send_packet(ctx.get(), data ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            if (sent != AVERROR_EOF) disrupt();
            return;
        }
        for (;;) {
            const int got = avcodec_receive_frame(ctx.get(), frame.get());
            if (got < 0) {
                if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) disrupt();
                return;
            }
            if (frame->sample_rate != lastRate || frame->ch_layout.nb_channels != lastChannels) {
                if (lastRate != 0) disrupt();
                lastRate = frame->sample_rate;
                lastChannels = frame->ch_layout.nb_channels;
            }
            std::optional<int64_t> stamp;
            if (frame->pts != AV_NOPTS_VALUE) stamp = std::llround(double(frame->pts) * out.sampleRate / ctx->sample_rate);
            place(stamp, converter.convert(frame.get()));
            av_frame_unref(frame.get());
        }
    }

    // What is decoded from here to the end of the next chunk goes by its stamps.
    void disrupt() { disruptedUntil = nextChunk + 1; }

    void place(std::optional<int64_t> stamp, size_t count)
    {
        int64_t at = follows.value_or(stamp.value_or(queue.end()));
        if (stamp && follows) {
            const double apart = double(std::llabs(*stamp - *follows)) / out.sampleRate;
            if (apart > (nextChunk <= disruptedUntil ? kResyncAfterDisruption : kResyncAlways)) at = *stamp;
        }
        if (count) queue.place(at, converter.data(), count);
        follows = at + int64_t(count);
    }
};

AudioSource::AudioSource(std::shared_ptr<const MediaFile> file, const PcmFormat& out)
    : AudioSource(file && file->avi() ? file->avi() : throw NoAudioError("no audio stream the sound path reads"), out)
{
}

AudioSource::AudioSource(std::shared_ptr<const AviFile> file, const PcmFormat& out)
    : impl_(std::make_unique<Impl>(std::move(file), out))
{
}

AudioSource::~AudioSource() = default;

const AudioInfo& AudioSource::info() const { return impl_->info; }
const PcmFormat& AudioSource::format() const { return impl_->out; }
void AudioSource::seek(double seconds) { impl_->seek(seconds); }
void AudioSource::read(uint8_t* into, size_t frames) { impl_->read(into, frames); }
int64_t AudioSource::position() const { return impl_->queue.readPosition(); }

}  // namespace decoder
