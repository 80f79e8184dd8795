#include "platform/decoder/video_source.h"

#include "platform/decoder/codec_tags.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture_conversion.h"
#include "platform/decoder/raw_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

namespace decoder {
namespace {

// Packets a request may feed beyond its target before it gives up: more than
// any decoder's reordering delay, so a frame that will never come ends the
// request instead of the file's end.
constexpr int32_t kReorderSlack = 48;
constexpr size_t kMaxPending = 16;

std::string fourccText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = char((f >> (8 * i)) & 0xff);
        s += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return s;
}

}  // namespace

struct VideoSource::Impl {
    std::shared_ptr<const AviFile> file;
    const VideoTrack& track;
    StreamInfo info;

    std::vector<int32_t> positionOfRank;  // the non-empty chunks, in file order
    std::vector<int32_t> keyRanks;        // ranks a decode may start from, ascending
    std::map<int32_t, int32_t> leading;   // keyframe rank -> pictures shown before it but stored after it

    std::optional<RawFrames> raw;

    CodecContextPtr codec;
    bool reorders = false;  // pictures leave the decoder in another order than they enter it
    bool h264 = false;
    bool intraOnly = false;
    std::vector<uint8_t> palette;  // for paletted codecs, sent after every flush
    FramePtr frame{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    SwsContext* sws = nullptr;

    struct Pending {
        int32_t source;
        FramePtr picture;
    };
    struct Session {
        bool live = false;
        int32_t feedRank = 0;      // next packet to send
        bool draining = false;     // the end of the stream was sent
        bool paletteSent = false;
        int32_t anchorKey = 0;     // the keyframe at which ranks become known
        std::optional<int32_t> anchorLeading;
        bool anchored = false;
        int32_t nextRank = 0;      // rank of the next picture out, once anchored
        bool startedBeforeAnchor = false;
        std::deque<Pending> pending;   // pictures out before the anchor
        std::deque<int32_t> recent;    // sources of the latest pictures out
    } session;

    uint64_t chunksSent = 0;
    int32_t cachedRank = -1;
    std::shared_ptr<DibImage> cached;

    Impl(std::shared_ptr<const AviFile> f) : file(std::move(f)), track(*file->video()) {}
    ~Impl() { sws_freeContext(sws); }

    // --- set-up -----------------------------------------------------------

    void indexChunks(bool everyFrameKey)
    {
        for (size_t pos = 0; pos < track.chunks.size() && pos < size_t(INT32_MAX); ++pos) {
            const ChunkRef& c = track.chunks[pos];
            if (c.size == 0) continue;
            int32_t rank = int32_t(positionOfRank.size());
            if (rank == 0 || everyFrameKey || (track.keyframesKnown && c.keyframe)) keyRanks.push_back(rank);
            positionOfRank.push_back(int32_t(pos));
        }
    }

    void openCodec(int threads)
    {
        AVCodecID id = codecOf(track.compression());
        if (id == AV_CODEC_ID_NONE) id = codecOf(track.handler);
        const AVCodec* dec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
        if (!dec) throw NoVideoError("no decoder for " + fourccText(track.compression()));
        const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
        reorders = desc && (desc->props & AV_CODEC_PROP_REORDER);
        h264 = id == AV_CODEC_ID_H264;
        info.codec = dec->name;

        codec.reset(avcodec_alloc_context3(dec));
        AVCodecContext* c = codec.get();
        int32_t w = track.width(), h = track.height();
        if (h < 0 && h != INT32_MIN) h = -h;
        if (!frameTooLarge(w, h)) {
            c->width = w;
            c->height = h;
        }
        c->codec_tag = track.compression();
        c->bits_per_coded_sample = track.bitCount();
        c->thread_count = threads;
        c->max_pixels = int64_t(kMaxFrameBytes / 3);
        if (track.format.size() > 40) {
            size_t n = track.format.size() - 40;
            c->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
            std::copy(track.format.begin() + 40, track.format.end(), c->extradata);
            c->extradata_size = int(n);
            if (track.bitCount() <= 8) readPalette();
        }
        if (avcodec_open2(c, dec, nullptr) < 0) throw NoVideoError("cannot open the decoder");
        intraOnly = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
        indexChunks(intraOnly);
        prime();
    }

    // Some streams say things once, in their first frame, that hold for the whole
    // stream (MPEG-4's packed B-frames, the encoder's identity that decides bug
    // workarounds). A decoder that starts at a later keyframe would not know
    // them, so it sees the first frame once; flushing keeps what it learnt.
    void prime()
    {
        if (positionOfRank.empty()) return;
        session.feedRank = 0;
        if (sendNext())
            while (avcodec_receive_frame(codec.get(), frame.get()) == 0) av_frame_unref(frame.get());
        avcodec_flush_buffers(codec.get());
        session = Session{};
    }

    void readPalette()
    {
        size_t count = track.colorsUsed() ? track.colorsUsed() : (1u << track.bitCount());
        palette.assign(AVPALETTE_SIZE, 0);
        for (size_t i = 0; i < count && i < 256 && 40 + 4 * i + 4 <= track.format.size(); ++i) {
            const uint8_t* p = &track.format[40 + 4 * i];
            uint32_t argb = 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            std::memcpy(&palette[4 * i], &argb, 4);
        }
    }

    // --- pictures ---------------------------------------------------------

    std::shared_ptr<DibImage> freshImage()
    {
        // The last picture's buffer is reused when nobody holds it any more.
        if (cached && cached.use_count() == 1) return std::move(cached);
        return std::make_shared<DibImage>();
    }

    std::shared_ptr<const DibImage> remember(int32_t rank, std::shared_ptr<DibImage> image)
    {
        cachedRank = image ? rank : -1;
        cached = std::move(image);
        return cached;
    }

    std::shared_ptr<DibImage> toDib(const AVFrame* f)
    {
        std::shared_ptr<DibImage> image = freshImage();
        if (!convertFrame(f, sws, *image)) return nullptr;
        return image;
    }

    const ChunkRef& chunkOfRank(int32_t rank) const { return track.chunks[size_t(positionOfRank[size_t(rank)])]; }

    // A chunk larger than any frame we would decode is not read at all.
    static bool readable(const ChunkRef& c) { return !c.cutOff && c.size <= kMaxFrameBytes + (1u << 20); }

    bool readChunk(int32_t rank, std::vector<uint8_t>& into) const
    {
        const ChunkRef& c = chunkOfRank(rank);
        if (!readable(c)) return false;
        into.resize(c.size);
        return file->reader().readExact(c.offset, into.data(), c.size);
    }

    std::shared_ptr<const DibImage> rawRank(int32_t rank)
    {
        std::vector<uint8_t> data;
        ++chunksSent;
        if (!readChunk(rank, data)) return remember(rank, nullptr);
        std::shared_ptr<DibImage> image = freshImage();
        if (!raw->convert(data.data(), data.size(), *image)) return remember(rank, nullptr);
        return remember(rank, std::move(image));
    }

    // --- decoding sessions ------------------------------------------------

    int32_t keyAtOrBefore(int32_t rank) const
    {
        auto it = std::upper_bound(keyRanks.begin(), keyRanks.end(), rank);
        return it == keyRanks.begin() ? 0 : *(it - 1);
    }

    bool isKeyRank(int32_t rank) const { return std::binary_search(keyRanks.begin(), keyRanks.end(), rank); }

    // An H.264 keyframe that is an IDR picture has no leading pictures: nothing
    // after it refers to what came before. Seen in the chunk's NAL unit types.
    bool startsClosedGop(int32_t rank) const
    {
        if (!h264) return false;
        std::vector<uint8_t> data;
        if (!readChunk(rank, data)) return false;
        for (size_t i = 0; i + 3 < data.size(); ++i) {
            if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
            int type = data[i + 3] & 0x1f;
            if (type == 5) return true;   // IDR slice
            if (type == 1) return false;  // a non-IDR slice comes first
            i += 2;
        }
        return false;
    }

    // Where a decode for `rank` starts, and at which keyframe its ranks become
    // known. A decoder that reorders may show pictures of the previous GOP after
    // a keyframe, or drop them when it starts there; until we know how many a
    // keyframe has, we start one keyframe earlier and count them as they pass.
    void startSession(int32_t rank)
    {
        Session& s = session;
        s.pending.clear();
        s.recent.clear();
        s.live = true;
        s.draining = false;
        s.paletteSent = false;
        s.anchored = false;
        int32_t key = keyAtOrBefore(rank);
        s.anchorKey = key;
        s.anchorLeading.reset();
        s.startedBeforeAnchor = false;
        int32_t start = key;
        if (reorders && key > 0) {
            auto known = leading.find(key);
            if (known != leading.end() && rank >= key + known->second) {
                s.anchorLeading = known->second;
            } else if (known == leading.end() && startsClosedGop(key)) {
                leading[key] = 0;
                s.anchorLeading = 0;
            } else {
                start = keyAtOrBefore(key - 1);
                s.startedBeforeAnchor = true;
            }
        }
        s.feedRank = start;
        avcodec_flush_buffers(codec.get());
    }

    bool sendNext()
    {
        Session& s = session;
        int32_t rank = s.feedRank++;
        const ChunkRef& c = chunkOfRank(rank);
        if (!readable(c)) return true;  // nothing that could be decoded
        av_packet_unref(packet.get());
        if (av_new_packet(packet.get(), int(c.size)) < 0) return false;
        if (!file->reader().readExact(c.offset, packet->data, c.size)) return true;
        packet->pts = packet->dts = rank;
        if (!palette.empty() && !s.paletteSent) {
            uint8_t* side = av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
            if (side) std::copy(palette.begin(), palette.end(), side);
            s.paletteSent = true;
        }
        avcodec_send_packet(codec.get(), packet.get());  // a broken packet simply yields no picture
        ++chunksSent;
        return true;
    }

    // Ranks every picture that leaves the decoder. Returns the picture of
    // `target` when it comes by, and flags `passed` when it can no longer come.
    FramePtr place(AVFrame* f, int32_t target, bool& passed)
    {
        Session& s = session;
        int32_t source = int32_t(f->pts);
        if (!reorders) {
            // One picture per packet, in order: the packet tells the rank.
            s.anchored = true;
            s.nextRank = source + 1;
            if (source == target) return FramePtr(av_frame_clone(f));
            if (source > target) passed = true;
            return nullptr;
        }
        bool decoderKey = f->key_frame || f->pict_type == AV_PICTURE_TYPE_I;
        auto leadingBefore = [&](int32_t key) {
            int32_t n = 0;
            for (auto it = s.recent.rbegin(); it != s.recent.rend() && *it > key; ++it) ++n;
            return n;
        };
        FramePtr hit;
        if (!s.anchored) {
            if (source == s.anchorKey) {
                int32_t observed = leadingBefore(source);
                int32_t count = s.anchorLeading.value_or(observed);
                if (s.startedBeforeAnchor || source == 0) leading[source] = count;
                // The pictures just before the keyframe are its leading ones.
                int32_t rank = source;
                if (s.startedBeforeAnchor) {
                    size_t first = s.pending.size() - size_t(std::min<int32_t>(observed, int32_t(s.pending.size())));
                    for (size_t i = first; i < s.pending.size(); ++i, ++rank)
                        if (rank == target) hit = std::move(s.pending[i].picture);
                }
                s.pending.clear();
                s.anchored = true;
                s.nextRank = source + count;
            } else {
                s.pending.push_back({source, FramePtr(av_frame_clone(f))});
                if (s.pending.size() > kMaxPending) s.pending.pop_front();
            }
        } else if (decoderKey && isKeyRank(source) && source > s.anchorKey) {
            // Counting starts afresh at every keyframe, so a packet that yielded
            // no picture throws the count off for one GOP at most.
            int32_t count = leadingBefore(source);
            leading[source] = count;
            s.nextRank = source + count;
            s.anchorKey = source;
        }
        s.recent.push_back(source);
        if (s.recent.size() > 64) s.recent.pop_front();
        if (hit) return hit;
        if (!s.anchored) return nullptr;
        int32_t rank = s.nextRank++;
        if (rank == target) return FramePtr(av_frame_clone(f));
        if (rank > target) passed = true;
        return nullptr;
    }

    // The decoded picture of `target`, or null when it cannot be had.
    FramePtr decodeRank(int32_t target)
    {
        Session& s = session;
        // A session that has sent the end of the stream still hands out the
        // pictures the decoder holds, until it reports the end.
        bool warm = s.live && s.anchored && target >= s.nextRank &&
                    keyAtOrBefore(target) <= std::max(s.anchorKey, s.feedRank - 1);
        if (!warm) startSession(target);
        const int32_t total = int32_t(positionOfRank.size());
        const int32_t limit = target + kReorderSlack;
        for (;;) {
            int ret;
            while ((ret = avcodec_receive_frame(codec.get(), frame.get())) == 0) {
                bool passed = false;
                FramePtr hit = place(frame.get(), target, passed);
                av_frame_unref(frame.get());
                if (hit) return hit;
                if (passed) return nullptr;
            }
            if (ret == AVERROR_EOF) break;
            if (s.feedRank < total && s.feedRank <= limit) {
                if (!sendNext()) break;
            } else if (!s.draining) {
                avcodec_send_packet(codec.get(), nullptr);
                s.draining = true;
            } else {
                break;
            }
        }
        s.live = false;  // drained or lost: the next request starts afresh
        return nullptr;
    }

    std::shared_ptr<const DibImage> dibRank(int32_t rank)
    {
        if (raw) return rawRank(rank);
        FramePtr f = decodeRank(rank);
        return remember(rank, f ? toDib(f.get()) : nullptr);
    }

    int32_t decodedRank = -1;
    std::shared_ptr<const DecodedFrame> decodedPicture;

    std::shared_ptr<const DecodedFrame> decodedAtRank(int32_t rank)
    {
        if (rank == decodedRank && decodedPicture) return decodedPicture;
        auto data = std::make_unique<DecodedFrame::Data>();
        if (raw) {
            data->dib = rawRank(rank);
            if (!data->dib) return nullptr;
        } else {
            data->frame = decodeRank(rank);
            if (!data->frame || frameTooLarge(data->frame->width, data->frame->height)) return nullptr;
        }
        decodedRank = rank;
        decodedPicture = std::make_shared<const DecodedFrame>(std::move(data));
        return decodedPicture;
    }
};

VideoSource::VideoSource(std::shared_ptr<const AviFile> file, int decodingThreads)
{
    // The program prints nothing the user did not ask for; FFmpeg would.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (!file || !file->video()) throw NoVideoError("no video stream");
    impl_ = std::make_unique<Impl>(std::move(file));
    Impl& d = *impl_;
    const VideoTrack& t = d.track;
    d.info.frameCount = int32_t(std::min<uint64_t>(t.length ? t.length : t.chunks.size(), INT32_MAX));
    d.info.width = t.width();
    d.info.height = t.height() < 0 && t.height() != INT32_MIN ? -t.height() : t.height();
    d.info.rate = t.rate;
    d.info.scale = t.scale ? t.scale : 1;
    d.info.fourcc = t.compression();
    if (RawFrames::handles(t)) {
        d.raw.emplace(t);
        d.info.codec = "rawvideo";
        d.intraOnly = true;
        d.indexChunks(true);
    } else {
        d.openCodec(std::clamp(decodingThreads, 1, 16));
    }
}

VideoSource::~VideoSource() = default;

const StreamInfo& VideoSource::info() const { return impl_->info; }
const std::shared_ptr<const AviFile>& VideoSource::file() const { return impl_->file; }
bool VideoSource::framesIndependent() const { return impl_->intraOnly; }

// The picture of position n is that of the last non-empty chunk at or before it.
static int32_t rankOfPosition(const VideoSource::Impl& d, int32_t n)
{
    if (n < 0 || n >= d.info.frameCount || size_t(n) >= d.track.chunks.size()) return -1;
    auto it = std::upper_bound(d.positionOfRank.begin(), d.positionOfRank.end(), n);
    return int32_t(it - d.positionOfRank.begin()) - 1;
}

std::shared_ptr<const DibImage> VideoSource::frame(int32_t n)
{
    Impl& d = *impl_;
    int32_t rank = rankOfPosition(d, n);
    if (rank < 0) return nullptr;
    if (rank == d.cachedRank && d.cached) return d.cached;
    return d.dibRank(rank);
}

std::shared_ptr<const DecodedFrame> VideoSource::decoded(int32_t n)
{
    int32_t rank = rankOfPosition(*impl_, n);
    return rank < 0 ? nullptr : impl_->decodedAtRank(rank);
}

uint64_t VideoSource::chunksDecoded() const { return impl_->chunksSent; }

size_t VideoSource::footprint() const
{
    const Impl& d = *impl_;
    size_t picture = size_t(std::max(d.info.width, 1)) * size_t(std::max(d.info.height, 1)) * 3;
    return sizeof(Impl) + d.track.chunks.size() * sizeof(ChunkRef) + picture * (d.raw ? 1 : 8 + d.session.pending.size());
}

}  // namespace decoder
