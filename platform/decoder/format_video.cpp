#include "platform/decoder/format_video.h"

#include "platform/decoder/container/format_file.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/picture/picture_conversion.h"
#include "platform/decoder/picture/picture_hash.h"
#include "platform/decoder/placement/packet_feed.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace decoder {
namespace {

constexpr int kMostDecodingThreads = 16;
// A random-access point that is none shows in the pictures right after it:
// those are the ones hashed (by a decode from the start) and checked (by a
// decode begun at that point).
constexpr int32_t kHashedAfterStart = 8;
// How far from a frame without a timestamp one with a timestamp is looked for.
constexpr int32_t kTimestampSearch = 512;
// What a decoder holds besides the picture handed out, in pictures.
constexpr size_t kDecoderPictures = 16;

// A decode session: from the packet it began at, what it has sent and what
// has come out so far.
struct Session {
    bool live = false;
    int32_t start = 0;       // the rank it began at
    bool fromStart = false;  // begun at the stream's first packet: what it gives is the reference
    int32_t expected = 0;    // the frame that must come out next
    bool gap = false;        // a frame that must have come out did not
    bool disorder = false;   // a frame came out after one shown after it
    bool draining = false;   // the end of the stream was sent
    bool ended = false;      // nothing more comes out
};

// What a decode gave for one frame.
struct Outcome {
    FramePtr picture;        // null when the frame came to no picture
    bool checked = false;    // everything that came out before it came as the index says
    bool wrongStart = false; // a picture differs from a decode's from the start
};

std::optional<int> tagged(int value, int unspecified)
{
    return value == unspecified ? std::nullopt : std::optional<int>(value);
}

// What the container says of the stream's colours (the decoder is told them
// too, and puts them on pictures whose bitstream is silent).
ColourTags containerColours(const AVCodecParameters& p)
{
    ColourTags t;
    t.matrix = tagged(storedValue(p.color_space), AVCOL_SPC_UNSPECIFIED);
    t.primaries = tagged(storedValue(p.color_primaries), AVCOL_PRI_UNSPECIFIED);
    t.transfer = tagged(storedValue(p.color_trc), AVCOL_TRC_UNSPECIFIED);
    const int range = storedValue(p.color_range);
    if (range == AVCOL_RANGE_JPEG || range == AVCOL_RANGE_MPEG) t.fullRange = range == AVCOL_RANGE_JPEG;
    const int chroma = storedValue(p.chroma_location);
    if (chroma != AVCHROMA_LOC_UNSPECIFIED) t.chromaLocation = chroma - 1;
    const int fields = storedValue(p.field_order);
    if (fields != AV_FIELD_UNKNOWN) t.interlaced = fields != AV_FIELD_PROGRESSIVE;
    return t;
}

FramePtr reference(const AVFrame* f)
{
    FramePtr copy(av_frame_alloc());
    if (copy && av_frame_ref(copy.get(), f) < 0) copy.reset();
    return copy;
}

// Who owns what: the source owns its feed, its decoder and the last picture it
// handed out (shared with the caller); the file's index and decode record are
// the file's, shared with every other source on it. One thread at a time.
class FormatVideo : public VideoSource::Impl {
public:
    FormatVideo(std::shared_ptr<const MediaFile> media, int threads);

    bool framesIndependent() const override { return intraOnly_; }
    int32_t framesHeld() const override { return index_.frameCount(); }
    bool keyframe(int32_t n) const override;
    std::vector<int32_t> keyframes() const override;
    double presentationSeconds(int32_t n) const override;
    double timelineSeconds(int32_t n) const override;
    std::shared_ptr<const DibImage> frame(int32_t n) override;
    std::shared_ptr<const DecodedFrame> decoded(int32_t n) override;
    size_t footprint() const override;
    uint64_t chunksDecoded() const override { return packetsSent_; }

protected:
    void forgetPictures() override
    {
        heldDib_.reset();
        heldDecoded_.reset();
        dibFrame_ = decodedFrame_ = -1;
    }

private:
    const FormatFile& format_;
    const FrameIndex& index_;
    DecodeRecord& record_;
    const AVCodec* codecType_;
    int threads_;
    bool intraOnly_ = false;
    PacketFeed feed_;
    CodecContextPtr codec_;
    PacketPtr packet_{av_packet_alloc()};
    FramePtr out_{av_frame_alloc()};
    PictureConverter converter_;
    Session session_;
    bool dirty_ = false;  // the decoder met damage since it was opened
    uint64_t packetsSent_ = 0;

    // The pictures handed out last, with their frames.
    int32_t heldFrame_ = -1, dibFrame_ = -1, decodedFrame_ = -1;
    FramePtr held_;
    std::shared_ptr<DibImage> heldDib_;
    std::shared_ptr<const DecodedFrame> heldDecoded_;

    void describe();
    FramePtr picture(int32_t n);
    int32_t startFor(int32_t n) const;
    int32_t startBefore(int32_t start, int32_t n) const;
    bool canContinue(int32_t n) const;
    void begin(int32_t start);
    void openDecoder();
    Outcome decodeTo(int32_t n);
    bool sendNext();
    bool take(const AVFrame* f, int32_t n, Outcome& outcome);
    bool hashed(int32_t frame) const;
};

FormatVideo::FormatVideo(std::shared_ptr<const MediaFile> media, int threads)
    : format_(*media->format()),
      index_(format_.index()),
      record_(format_.record()),
      codecType_(avcodec_find_decoder(format_.video().parameters->codec_id)),
      threads_(std::clamp(threads, 1, kMostDecodingThreads)),
      feed_(format_)
{
    file = std::move(media);
    if (!codecType_) throw NoVideoError("no decoder for the video stream");
    if (!packet_ || !out_) throw std::bad_alloc();
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codecType_->id);
    intraOnly_ = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    describe();
    openDecoder();  // fails here rather than at the first frame when the decoder cannot be opened
}

void FormatVideo::describe()
{
    const FormatStream& v = format_.video();
    const AVCodecParameters* p = v.parameters.get();
    info.frameCount = index_.frameCount();
    info.width = p->width;
    info.height = p->height;
    AVRational rate = v.averageRate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    info.rate = uint32_t(rate.num);
    info.scale = uint32_t(rate.den);
    info.fourcc = p->codec_tag;
    info.codec = codecType_->name;
    info.container = format_.containerName();
    info.rotation = format_.orientation().clockwiseDegrees();
    info.mirrored = format_.orientation().mirrored();
    if (v.sampleAspect.num > 0 && v.sampleAspect.den > 0) {
        info.aspectNum = uint32_t(v.sampleAspect.num);
        info.aspectDen = uint32_t(v.sampleAspect.den);
    }
    info.variableRate = format_.variableRate();
    setCodec(codecType_->name);
    setContainerColours(containerColours(*p));
}

void FormatVideo::openDecoder()
{
    codec_.reset(avcodec_alloc_context3(codecType_));
    AVCodecContext* c = codec_.get();
    if (!c || avcodec_parameters_to_context(c, format_.video().parameters.get()) < 0)
        throw NoVideoError("cannot open the decoder");
    c->thread_count = threads_;
    if (intraOnly_) c->thread_type = FF_THREAD_SLICE;
    c->max_pixels = int64_t(kMaxFramePixels);
    // The decoder knows from the start how many pictures it must hold back, so
    // that it never shows one too early (and drops it) while it learns.
    c->has_b_frames = std::max(c->has_b_frames, index_.reorderDepth());
    // Which pictures of a decode are right is the index's to say (it sets
    // aside the leading pictures of a random-access point), not the decoder's
    // guess at when it has recovered.
    if (codecType_->id == AV_CODEC_ID_H264) c->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    if (avcodec_open2(c, codecType_, nullptr) < 0) throw NoVideoError("cannot open the decoder");
}

bool FormatVideo::keyframe(int32_t n) const
{
    return n >= 0 && n < index_.frameCount() && startFor(n) == index_.sourceOf(n);
}

std::vector<int32_t> FormatVideo::keyframes() const
{
    std::vector<int32_t> keys;
    for (int32_t rank : index_.starts()) {
        const int32_t f = index_.frameOf(rank);
        if (f >= 0 && keyframe(f)) keys.push_back(f);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

double FormatVideo::presentationSeconds(int32_t n) const
{
    if (n < 0 || n >= index_.frameCount()) return double(n) / info.framesPerSecond();
    return timelineSeconds(n) - timelineSeconds(0);
}

double FormatVideo::timelineSeconds(int32_t n) const
{
    const AVRational tb = format_.video().timeBase;
    const double frame = 1 / info.framesPerSecond();
    if (n < 0 || n >= index_.frameCount() || tb.num <= 0 || tb.den <= 0) return n * frame;
    auto stamp = [&](int32_t m) { return index_.packets()[size_t(index_.sourceOf(m))].pts; };
    // A frame without a timestamp of its own (program streams stamp only some)
    // lies as many frames' time from the nearest stamped frame as it is frames away.
    for (int32_t k = 0; k < kTimestampSearch; ++k) {
        if (n - k >= 0 && stamp(n - k) != kNoTimestamp) return double(stamp(n - k)) * tb.num / tb.den + k * frame;
        if (n + k < index_.frameCount() && stamp(n + k) != kNoTimestamp)
            return double(stamp(n + k)) * tb.num / tb.den - k * frame;
    }
    return n * frame;
}

int32_t FormatVideo::startFor(int32_t n) const
{
    const int32_t start = index_.startFor(n);
    return record_.demoted(start) ? startBefore(start, n) : start;
}

// The random-access point before `start` that a decode for frame n may begin
// at; the stream's first packet when there is none.
int32_t FormatVideo::startBefore(int32_t start, int32_t n) const
{
    int32_t k = index_.startBefore(start);
    while (k > 0 && (record_.demoted(k) || !index_.reaches(k, n))) k = index_.startBefore(k);
    return std::max(k, 0);
}

bool FormatVideo::canContinue(int32_t n) const
{
    return session_.live && !session_.ended && !session_.disorder && n >= session_.expected &&
           index_.reaches(session_.start, n) && startFor(n) <= feed_.position();
}

void FormatVideo::begin(int32_t start)
{
    session_ = Session{};
    session_.live = true;
    session_.start = start;
    session_.fromStart = start == 0;
    session_.expected = index_.firstFrameFrom(start);
    // A decoder as fresh as a new one: flushed, or opened anew after damage
    // (some decoders learn from what they conceal), so that nothing a decode
    // before met can leak in.
    if (dirty_) {
        openDecoder();
        dirty_ = false;
    } else {
        avcodec_flush_buffers(codec_.get());
    }
    if (!feed_.goTo(start)) session_.ended = true;
}

FramePtr FormatVideo::picture(int32_t n)
{
    // A frame outside the file has none: a caller decoding ahead of another asks for the one after the last.
    if (n < 0 || n >= index_.frameCount() || !index_.hasPicture(n)) return nullptr;
    if (n == heldFrame_ && held_) return reference(held_.get());
    bool mayContinue = true;
    int32_t start = startFor(n);
    for (;;) {
        if (!(mayContinue && canContinue(n))) begin(start);
        mayContinue = false;
        Outcome o = decodeTo(n);
        if (o.wrongStart && !session_.fromStart) record_.demote(session_.start);
        if ((o.checked && !o.wrongStart) || session_.fromStart) {
            heldFrame_ = n;
            held_ = o.picture ? reference(o.picture.get()) : nullptr;
            return std::move(o.picture);
        }
        start = startBefore(session_.start, n);
    }
}

// Decodes on until frame n comes out, or is found to come to no picture.
Outcome FormatVideo::decodeTo(int32_t n)
{
    Outcome outcome;
    for (;;) {
        if (session_.ended) {
            // The frame never came: damage, or a demuxer that lost its way. Only
            // a decode from the start can tell the frame has no picture.
            outcome.checked = false;
            if (session_.fromStart && !record_.missing(n)) record_.markMissing(n);
            return outcome;
        }
        const int got = avcodec_receive_frame(codec_.get(), out_.get());
        if (got == 0) {
            if (take(out_.get(), n, outcome)) return outcome;
        } else if (got == AVERROR(EAGAIN)) {
            if (!sendNext()) session_.ended = true;
        } else {
            session_.ended = true;  // the end of the stream, or a decoder that gave up
            if (got != AVERROR_EOF) dirty_ = true;
        }
    }
}

bool FormatVideo::sendNext()
{
    if (session_.draining) return false;
    AVPacket* p = packet_.get();
    const int32_t rank = feed_.position();
    if (!feed_.next(p)) {
        session_.draining = true;
        return avcodec_send_packet(codec_.get(), nullptr) >= 0;
    }
    // A packet the end of the file cut short would only show damage, and one
    // whose units do not fit it the decoder refuses.
    if (index_.packets()[size_t(rank)].has(PacketEntry::kCutOff | PacketEntry::kRefused)) {
        av_packet_unref(p);
        return true;
    }
    // The packet's own rank rides through the decoder on its picture.
    p->pts = rank;
    p->dts = AV_NOPTS_VALUE;
    ++packetsSent_;
    // A packet the decoder refuses is damage: its frame has no picture.
    if (avcodec_send_packet(codec_.get(), p) < 0) dirty_ = true;
    av_packet_unref(p);
    return true;
}

// One picture out of the decoder: checked, and kept when it is frame n. True
// when the decode for frame n is over.
bool FormatVideo::take(const AVFrame* f, int32_t n, Outcome& outcome)
{
    const int64_t tag = f->pts;
    const int32_t frame = tag >= 0 && tag < int64_t(index_.packets().size()) ? index_.frameOf(int32_t(tag)) : -1;
    // Not a frame (cut by the edit list), or a leading picture of the start.
    if (frame < 0 || !index_.reaches(session_.start, frame)) return false;
    if (frame < session_.expected) {
        session_.disorder = true;
        dirty_ = true;
        return false;
    }
    for (int32_t missing = session_.expected; missing < frame; ++missing) {
        if (record_.missing(missing) || !index_.hasPicture(missing)) continue;
        if (session_.fromStart) record_.markMissing(missing);
        session_.gap = true;
        dirty_ = true;
    }
    session_.expected = frame + 1;
    const bool needHash = hashed(frame) && (session_.fromStart ? !session_.gap && !session_.disorder && !record_.hash(frame)
                                                               : record_.hash(frame).has_value());
    if (needHash) {
        const uint64_t hash = PictureHash(f);
        if (session_.fromStart)
            record_.record(frame, hash);
        else if (*record_.hash(frame) != hash)
            outcome.wrongStart = true;
    }
    if (frame < n) return false;
    outcome.checked = !session_.gap && !session_.disorder;
    if (frame == n) outcome.picture = reference(f);
    return true;
}

bool FormatVideo::hashed(int32_t frame) const
{
    return frame - index_.firstFrameFrom(index_.startFor(frame)) < kHashedAfterStart;
}

std::shared_ptr<const DibImage> FormatVideo::frame(int32_t n)
{
    if (n == dibFrame_ && heldDib_) return heldDib_;
    FramePtr p = picture(n);
    if (!p || frameTooLarge(p->width, p->height)) return nullptr;
    auto image = heldDib_ && heldDib_.use_count() == 1 ? std::move(heldDib_) : std::make_shared<DibImage>();
    heldDib_.reset();
    dibFrame_ = -1;
    const Orientation o = format_.orientation();
    if (o.none()) {
        if (!converter_.convert(p.get(), *colours, *image)) return nullptr;
    } else {
        DibImage stored;
        if (!converter_.convert(p.get(), *colours, stored)) return nullptr;
        Orient(stored, o, *image);
    }
    heldDib_ = std::move(image);
    dibFrame_ = n;
    return heldDib_;
}

std::shared_ptr<const DecodedFrame> FormatVideo::decoded(int32_t n)
{
    if (n == decodedFrame_ && heldDecoded_) return heldDecoded_;
    auto data = std::make_unique<DecodedFrame::Data>();
    data->frame = picture(n);
    if (!data->frame || frameTooLarge(data->frame->width, data->frame->height)) return nullptr;
    data->orientation = format_.orientation();
    data->colours = colours;
    heldDecoded_ = std::make_shared<const DecodedFrame>(std::move(data));
    decodedFrame_ = n;
    return heldDecoded_;
}

size_t FormatVideo::footprint() const
{
    const size_t picture = size_t(std::max(info.width, 1)) * size_t(std::max(info.height, 1)) * 3;
    return sizeof(FormatVideo) + index_.packets().size() * (sizeof(PacketEntry) + 2 * sizeof(int32_t)) +
           picture * (kDecoderPictures + size_t(threads_));
}

}  // namespace

std::unique_ptr<VideoSource::Impl> MakeFormatVideo(std::shared_ptr<const MediaFile> file, int decodingThreads)
{
    return std::make_unique<FormatVideo>(std::move(file), decodingThreads);
}

}  // namespace decoder
