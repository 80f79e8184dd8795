#include "platform/decoder/picture/picture_decoder.h"

#include "platform/decoder/decoder_error.h"
#include "platform/decoder/picture/picture_buffers.h"
#include "platform/decoder/picture/picture_conversion.h"
#include "platform/decoder/placement/start_codes.h"
#include "platform/decoder/placement/stream_order.h"

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

// A decoder holds a picture back at most this many packets (H.264's largest
// picture buffer), plus one per decoding thread.
constexpr int32_t kMostPicturesHeldBack = 16;
// The strf of a video stream: a BITMAPINFOHEADER, then codec data or a palette.
constexpr size_t kBitmapHeaderSize = sizeof(BitmapInfoHeader);
// A chunk larger than any frame we would decode, with room for its headers.
constexpr uint64_t kMaxChunkSize = kMaxFrameBytes + (1u << 20);
// What stands for a chunk that cannot be read: enough zeros to hold no start code.
constexpr uint64_t kLostChunkBytes = 64;

}  // namespace

// FFmpeg's AVI writer counts the codec data into biSize: they begin right
// after the 40 bytes of a BITMAPINFOHEADER, where FFmpeg's reader takes them.
std::vector<uint8_t> codecData(const VideoTrack& track)
{
    if (track.format.size() <= kBitmapHeaderSize) return {};
    return std::vector<uint8_t>(track.format.begin() + long(kBitmapHeaderSize), track.format.end());
}

bool StreamChunks::readable(const ChunkRef& c) { return !c.lost && c.size <= kMaxChunkSize; }

bool StreamChunks::readInto(int32_t rank, uint8_t* into) const
{
    const ChunkRef& c = ofRank(rank);
    return readable(c) && file_.reader().readExact(c.offset, into, c.size);
}

void StreamChunks::read(int32_t rank, std::vector<uint8_t>& into, size_t limit) const
{
    const ChunkRef& c = ofRank(rank);
    into.resize(readable(c) ? std::min<size_t>(c.size, limit) : 0);
    if (!into.empty() && !file_.reader().readExact(c.offset, into.data(), into.size())) into.clear();
}

PictureDecoder::PictureDecoder(const VideoTrack& track, const AVCodec* codec, int threads, FramePlacement& placement,
                               const StreamChunks& chunks, PaletteTimeline* palettes)
    : placement_(placement), chunks_(chunks), track_(track), codecType_(codec), threads_(threads), palettes_(palettes)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
    intraOnly_ = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    feedSlack_ = kMostPicturesHeldBack + threads + 1;
    open();
}

// A decoder as fresh as a new one: opened and told the stream's headers.
void PictureDecoder::open()
{
    const VideoTrack& track = track_;
    codec_.reset();  // its threads may still take pictures from the old buffers while it closes
    buffers_ = std::make_unique<PictureBuffers>();
    codec_.reset(avcodec_alloc_context3(codecType_));
    AVCodecContext* c = codec_.get();
    if (!c) throw NoVideoError("cannot open the decoder");
    int32_t w = track.width(), h = track.height();
    if (h < 0 && h != INT32_MIN) h = -h;
    if (!frameTooLarge(w, h)) {
        c->width = w;
        c->height = h;
    }
    c->codec_tag = track.compression();
    c->bits_per_coded_sample = track.bitCount();
    c->thread_count = threads_;
    // Frames of an intra-only codec are decoded one at a time from a clean
    // state, which frame threads would only delay.
    if (intraOnly_) c->thread_type = FF_THREAD_SLICE;
    c->max_pixels = int64_t(kMaxFramePixels);
    // FFmpeg's H.264 decoder holds back the pictures of a decode begun at a
    // keyframe that is no IDR until it deems them recovered, and at the end
    // of the stream it drops the ones it still holds (the last anchor of an
    // open GOP). Which pictures of a session are right is the placement's
    // to say: it sets aside the leading pictures of the keyframe.
    if (codecType_->id == AV_CODEC_ID_H264) c->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    PictureBuffers::use(c, codecType_, buffers_.get());
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c->thread_safe_callbacks = 1;  // the picture buffers' callback may run on any decoding thread
#pragma GCC diagnostic pop
#endif
    const std::vector<uint8_t> extra = codecData(track);
    if (!extra.empty()) {
        c->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) throw NoVideoError("cannot open the decoder");
        std::copy(extra.begin(), extra.end(), c->extradata);
        c->extradata_size = int(extra.size());
    }
    if (avcodec_open2(c, codecType_, nullptr) < 0) throw NoVideoError("cannot open the decoder");
    dirty_ = false;
    prime();
    fresh_ = true;
}

// The palette goes to the decoder as FFmpeg's packet side data, which
// overrides what a decoder reads from the codec data. Decoders keep the last
// one they were given, so it is sent again only when it changes.
void PictureDecoder::sendPalette(int32_t rank)
{
    if (!palettes_) return;
    const size_t changes = palettes_->changesBefore(placement_.positionOfRank(rank));
    if (session_.palette == changes) return;
    uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!side) return;
    ToFfmpegPalette(palettes_->after(changes), side);
    session_.palette = changes;
}

// Some streams say things once, in front of their first picture, that hold
// for the whole stream (MPEG-4's packed B-frames and the encoder's identity
// that decides bug workarounds, H.264's parameter sets). A decoder that starts
// at a later keyframe would not know them, so it is told those headers first;
// flushing keeps what it learnt.
void PictureDecoder::prime()
{
    session_ = Session{};
    if (placement_.pictures() == 0) return;
    std::vector<uint8_t> first;
    chunks_.read(0, first, kMostHeaderBytes);
    first.resize(streamHeaderBytes(codecType_->id, first));
    av_packet_unref(packet_.get());
    if (first.empty() || av_new_packet(packet_.get(), int(first.size())) < 0) return;
    std::copy(first.begin(), first.end(), packet_->data);
    avcodec_send_packet(codec_.get(), packet_.get());
    while (avcodec_receive_frame(codec_.get(), frame_.get()) == 0) av_frame_unref(frame_.get());
    avcodec_flush_buffers(codec_.get());
}

void PictureDecoder::noteDamage()
{
    dirty_ = true;
    session_.damaged = true;
}

// A chunk that cannot be read goes to the decoder as zeros, as a chunk whose
// data was lost does: decoders count packets (a packed B-frame comes out with
// the packet after the one that holds it), so a chunk left out would move the
// pictures after it.
bool PictureDecoder::send(int32_t rank)
{
    const ChunkRef& c = chunks_.ofRank(rank);
    if (placement_.missing(rank)) noteDamage();
    const bool readable = StreamChunks::readable(c);
    const uint64_t size = readable ? c.size : std::min<uint64_t>(c.size, kLostChunkBytes);
    av_packet_unref(packet_.get());
    if (size == 0 || av_new_packet(packet_.get(), int(size)) < 0) return false;
    if (!readable || !chunks_.readInto(rank, packet_->data)) {
        noteDamage();
        std::memset(packet_->data, 0, size_t(size));
    }
    packet_->pts = packet_->dts = rank;  // comes back on the picture: where it came from
    sendPalette(rank);
    fresh_ = false;
    if (avcodec_send_packet(codec_.get(), packet_.get()) < 0) noteDamage();  // a broken packet yields no picture
    ++chunksSent_;
    return true;
}

FramePtr PictureDecoder::picture(int32_t slot, int32_t source)
{
    if (intraOnly_) return decodeAlone(source);
    auto early = session_.ahead.find(slot);
    if (early != session_.ahead.end()) {
        FramePtr f = std::move(early->second);
        session_.ahead.erase(session_.ahead.begin(), std::next(early));
        session_.passed = std::max(session_.passed, slot);
        return f;
    }
    if (!canContinue(slot, source)) startAt(placement_.sessionStart(source));
    return decodeUntil(slot, source);
}

// The warm session serves a picture it has not passed yet, that it can decode
// right, and when no later keyframe would reach it sooner; after damage, only
// the pictures of the keyframe it began at.
bool PictureDecoder::canContinue(int32_t slot, int32_t source)
{
    const Session& s = session_;
    if (!s.live || slot <= s.passed || source < s.start || !placement_.slotIn(s.start, source)) return false;
    if (s.damaged && !isOwn(source)) return false;
    // Begun anew at the same keyframe, a decode would give the same pictures
    // again, no more: a drained session has given all its own.
    if (s.drained) return !s.letGo && isOwn(source);
    return source < s.feed || placement_.sessionStart(source) <= std::max(s.start, s.feed - 1);
}

// A decoder learns from what it decodes (FFmpeg's MPEG-4 decoder guesses at
// encoder bugs as it goes), so every session begins with a fresh one: what
// it makes of a damaged chunk then depends on nothing decoded before.
void PictureDecoder::startAt(int32_t key)
{
    if (fresh_)
        session_ = Session{};
    else
        open();
    session_.live = true;
    session_.start = session_.feed = key;
}

// Feeds the session until the picture of `slot` comes out. Pictures of later
// slots that come first are kept for the requests to come; the picture is
// given up for lost once the decoder has been fed further past its chunk than
// any decoder holds a picture back.
FramePtr PictureDecoder::decodeUntil(int32_t slot, int32_t source)
{
    for (;;) {
        int ret;
        while ((ret = avcodec_receive_frame(codec_.get(), frame_.get())) == 0) {
            FramePtr out(av_frame_clone(frame_.get()));
            av_frame_unref(frame_.get());
            switch (take(out, slot)) {
            case Taken::Asked: return out;
            case Taken::AskedButForeign:
                startAt(placement_.sessionStart(source));
                return decodeUntil(slot, source);
            case Taken::Other: break;
            }
        }
        if (ret == AVERROR_EOF) {
            session_.drained = true;
            break;
        }
        if (!feed(source)) break;
    }
    session_.passed = std::max(session_.passed, slot);
    return nullptr;
}

// Places a picture that came out of the decoder while `slot` is asked for.
PictureDecoder::Taken PictureDecoder::take(FramePtr& picture, int32_t slot)
{
    Session& s = session_;
    const int64_t from = picture->pts;
    std::optional<int32_t> at;
    if (from >= s.start && from < placement_.pictures()) at = placement_.slotIn(s.start, int32_t(from));
    if (!at) return Taken::Other;  // a leading picture of the start: it cannot be right
    // What a decoder shows for a chunk whose picture the stream's headers say
    // is lost is a stand-in (an anchor repeated for a lost packed B-VOP).
    if (placement_.missing(int32_t(from))) return Taken::Other;
    if (picture->decode_error_flags || (picture->flags & AV_FRAME_FLAG_CORRUPT)) noteDamage();
    // After damage, a picture of a later group was decoded from what came
    // before its keyframe: a decoder begun at that keyframe would not show it so.
    if (s.damaged && !isOwn(int32_t(from))) return *at == slot ? Taken::AskedButForeign : Taken::Other;
    if (*at == slot) {
        s.passed = slot;
        return Taken::Asked;
    }
    if (*at > slot) {
        if (s.ahead.size() < size_t(feedSlack_))
            s.ahead[*at] = std::move(picture);
        else
            s.letGo = true;
    }
    return Taken::Other;
}

// Sends the next chunk, or the end of the stream after the last one; false
// when the session has nothing more to give for the chunk of `source`.
bool PictureDecoder::feed(int32_t source)
{
    Session& s = session_;
    if (s.feed < placement_.pictures() && s.feed <= source + feedSlack_) {
        send(s.feed++);
        return true;
    }
    if (s.feed < placement_.pictures() || s.draining) return false;
    avcodec_send_packet(codec_.get(), nullptr);
    fresh_ = false;
    s.draining = true;
    return true;
}

// An intra-only frame comes from a clean decoder, whatever was decoded before.
FramePtr PictureDecoder::decodeAlone(int32_t source)
{
    if (dirty_) open();
    avcodec_flush_buffers(codec_.get());
    session_.palette.reset();
    if (!send(source)) return nullptr;
    int ret = avcodec_receive_frame(codec_.get(), frame_.get());
    if (ret == AVERROR(EAGAIN)) {
        avcodec_send_packet(codec_.get(), nullptr);
        ret = avcodec_receive_frame(codec_.get(), frame_.get());
    }
    FramePtr out;
    if (ret == 0) out.reset(av_frame_clone(frame_.get()));
    if (ret == 0 && (out->decode_error_flags || (out->flags & AV_FRAME_FLAG_CORRUPT))) noteDamage();
    av_frame_unref(frame_.get());
    return out;
}

}  // namespace decoder
