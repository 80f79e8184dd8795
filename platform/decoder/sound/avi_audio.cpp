#include "platform/decoder/sound/avi_audio.h"

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/sound/audio_codec.h"
#include "platform/decoder/sound/audio_timeline.h"
#include "platform/decoder/sound/sound_decoder.h"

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
constexpr ResyncRules kResync{0.002, 0.2};
// PCM and parsed streams go to the decoder in pieces of about this size; a
// chunk of another codec larger than the second figure is taken for damage.
constexpr size_t kPcmPiece = 64 << 10;
constexpr size_t kMaxChunk = 4 << 20;

struct ParserClose {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserClose>;

const AudioTrack& requireTrack(const AviFile& f)
{
    if (!f.audio() || f.audio()->chunks.empty() || f.audio()->rate == 0 || f.audio()->scale == 0)
        throw NoAudioError("no audio stream");
    return *f.audio();
}

class AviAudio : public AudioSource::Impl {
public:
    AviAudio(std::shared_ptr<const AviFile> f, const PcmFormat& format)
        : file_(std::move(f)), track_(requireTrack(*file_)), timeline_(track_), codecId_(audioCodecOf(track_)),
          decoder_(openAudioDecoder(track_), format, kResync, std::nullopt), parsed_(needsParser(track_, codecId_)),
          pcm_(decodesWithoutHistory(codecId_))
    {
        if (!packet_) throw NoAudioError("out of memory");
        out = format;
        info.codec = decoder_.codec()->codec->name;
        info.sampleRate = decoder_.codec()->sample_rate;
        info.channels = decoder_.codec()->ch_layout.nb_channels;
        restart(0, 0);
    }

    void seek(double seconds) override
    {
        const double from = pcm_ ? seconds : seconds - kPrerollSeconds;
        const size_t k = timeline_.chunkAt(from);
        restart(k, std::llround(seconds * out.sampleRate));
        skip_ = bytesBefore(k, from);
    }

    void read(uint8_t* into, size_t frames) override
    {
        while (decoder_.queue().end() - decoder_.queue().readPosition() < int64_t(frames) && !drained_) decodeNext();
        decoder_.read(into, frames);
    }

    int64_t position() const override { return decoder_.queue().readPosition(); }

private:
    std::shared_ptr<const AviFile> file_;
    const AudioTrack& track_;
    AudioTimeline timeline_;
    AVCodecID codecId_;
    SoundDecoder decoder_;
    bool parsed_;
    bool pcm_;
    ParserPtr parser_;
    PacketPtr packet_{av_packet_alloc()};
    std::vector<uint8_t> chunk_;  // chunkBytes_ of data, then zeros for FFmpeg's parsers to read past its end
    size_t chunkBytes_ = 0;

    size_t nextChunk_ = 0;
    uint64_t skip_ = 0;  // bytes of the next chunk that a seek passes over
    bool drained_ = false;

    void restart(size_t fromChunk, int64_t readPosition)
    {
        decoder_.restart(readPosition);
        nextChunk_ = fromChunk;
        drained_ = false;
        skip_ = 0;
        parser_.reset(parsed_ ? av_parser_init(codecId_) : nullptr);
    }

    // How much of chunk k a stream that counts bytes can pass over to reach t:
    // whole blocks, so that decoding starts on a block's border.
    uint64_t bytesBefore(size_t k, double t) const
    {
        if (!timeline_.countsBytes() || t <= timeline_.chunkStart(k)) return 0;
        const double blocks = (t - timeline_.chunkStart(k)) / (double(track_.scale) / double(track_.rate));
        const uint64_t align = std::max<uint64_t>(track_.blockAlign(), 1);
        const uint64_t bytes = uint64_t(std::floor(blocks)) * timeline_.sampleSize();
        return std::min<uint64_t>(bytes / align * align, track_.chunks[k].size);
    }

    void decodeNext()
    {
        if (nextChunk_ < timeline_.chunkCount()) {
            decoder_.beginUnit();
            decodeChunk(nextChunk_++);
        } else {
            if (parser_) parse(nullptr, 0, timeline_.chunkByte(nextChunk_), nextChunk_);
            decode(nullptr, 0, std::nullopt);
            decoder_.flush();
            drained_ = true;
        }
    }

    // Reads `size` bytes of the stream's data at byte `from` of chunk k.
    bool readData(size_t k, uint64_t from, size_t size)
    {
        chunk_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
        chunkBytes_ = file_->reader().read(track_.chunks[k].offset + from, chunk_.data(), size);
        std::fill(chunk_.begin() + ptrdiff_t(chunkBytes_), chunk_.end(), 0);
        return chunkBytes_ > 0;
    }

    void decodeChunk(size_t k)
    {
        const ChunkRef& c = track_.chunks[k];
        const uint64_t skip = std::exchange(skip_, 0);
        if (c.size == 0 || skip >= c.size) return;
        if (c.lost) {
            decoder_.disrupt();
            return;
        }
        const uint64_t base = timeline_.chunkByte(k);
        if (!parser_ && !pcm_) {
            if (c.size <= kMaxChunk && readData(k, 0, c.size))
                decode(chunk_.data(), chunkBytes_, timeline_.chunkStart(k));
            else
                decoder_.disrupt();
            return;
        }
        // Streams of PCM or of parsed frames are read in pieces: some files keep
        // their whole sound in a handful of chunks.
        const size_t align = std::max<size_t>(track_.blockAlign(), 1);
        const size_t piece = std::max(kPcmPiece / align, size_t(1)) * align;
        for (uint64_t at = skip; at < c.size; at += piece) {
            if (!readData(k, at, size_t(std::min<uint64_t>(piece, c.size - at)))) return;
            if (parser_)
                parse(chunk_.data(), chunkBytes_, base + at, k);
            else
                decode(chunk_.data(), chunkBytes_, timeAt(k, base + at));
        }
    }

    // Where stream byte b lies, if the header tells: by-byte streams place every
    // byte, by-chunk streams only the first byte of each chunk.
    std::optional<double> timeAt(size_t k, uint64_t b) const
    {
        if (timeline_.countsBytes()) return timeline_.byteTime(b);
        if (b == timeline_.chunkByte(k)) return timeline_.chunkStart(k);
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
            const int n = av_parser_parse2(parser_.get(), decoder_.codec(), &frameData, &frameSize,
                                           data ? data + used : nullptr, int(size - used), AV_NOPTS_VALUE,
                                           AV_NOPTS_VALUE, 0);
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
            if (av_new_packet(packet_.get(), int(size)) < 0) return;
            std::copy(data, data + size, packet_->data);
            const int rate = decoder_.codec()->sample_rate;
            packet_->pts = packet_->dts = at ? std::llround(*at * rate) : AV_NOPTS_VALUE;
        }
        decoder_.decode(data ? packet_.get() : nullptr);
        av_packet_unref(packet_.get());
    }
};

}  // namespace

std::unique_ptr<AudioSource::Impl> MakeAviAudio(std::shared_ptr<const AviFile> file, const PcmFormat& out)
{
    return std::make_unique<AviAudio>(std::move(file), out);
}

}  // namespace decoder
