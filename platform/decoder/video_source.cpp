#include "platform/decoder/video_source.h"

#include "platform/decoder/codec_tags.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/frame_placement.h"
#include "platform/decoder/picture_conversion.h"
#include "platform/decoder/picture_decoder.h"
#include "platform/decoder/raw_frames.h"
#include "platform/decoder/stream_order.h"

#include <algorithm>
#include <optional>

namespace decoder {
namespace {

// What a decoder holds besides the pictures it has handed out: its reference
// and reordering pictures, in frames.
constexpr size_t kDecoderPictures = 8;
constexpr int kMostDecodingThreads = 16;

std::string fourccText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = char((f >> (8 * i)) & 0xff);
        s += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return s;
}

// The stream format's code names the codec; the stream header's handler may
// stand in for a code nobody knows (a handler of 0 names nothing).
const AVCodec* decoderFor(const VideoTrack& t)
{
    AVCodecID id = codecOf(t.compression());
    if (id == AV_CODEC_ID_NONE && t.handler) id = codecOf(t.handler);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

}  // namespace

// Who owns what: the source owns its placement, its decoder and the last
// picture it handed out (shared with the caller, who may keep it). All of it
// is used by one thread at a time.
struct VideoSource::Impl {
    std::shared_ptr<const AviFile> file;
    const VideoTrack& track;
    StreamInfo info;
    StreamChunks chunks;
    std::unique_ptr<FramePlacement> placement;
    std::optional<RawFrames> raw;
    std::unique_ptr<PictureDecoder> decoder;
    PictureConverter converter;
    uint64_t rawChunksRead = 0;

    int32_t cachedSlot = -1;
    std::shared_ptr<DibImage> cached;
    int32_t decodedSlot = -1;
    std::shared_ptr<const DecodedFrame> decodedPicture;

    explicit Impl(std::shared_ptr<const AviFile> f) : file(std::move(f)), track(*file->video()), chunks(*file, track) {}

    void place(Keyframes keyframes, std::unique_ptr<OrderReader> order = nullptr)
    {
        placement = std::make_unique<FramePlacement>(track.chunks, info.frameCount, keyframes, std::move(order));
        chunks.attach(*placement);
    }

    void readRaw()
    {
        decoder.reset();
        raw.emplace(track);
        info.codec = "rawvideo";
        place(Keyframes::EveryFrame);
    }

    void openDecoder(const AVCodec* codec, int threads)
    {
        const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
        bool intra = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
        auto order = makeOrderReader(codec->id, codecData(track), [this](int32_t rank, std::vector<uint8_t>& into) {
            chunks.read(rank, into, kMostHeaderBytes);
        });
        place(intra ? Keyframes::EveryFrame : track.keyframesKnown ? Keyframes::FromIndex : Keyframes::FirstOnly,
              std::move(order));
        decoder = std::make_unique<PictureDecoder>(track, codec, threads, *placement, chunks);
        info.codec = codec->name;
    }

    // --- pictures ---------------------------------------------------------

    std::shared_ptr<DibImage> freshImage()
    {
        // The last picture's buffer is reused when nobody holds it any more.
        if (cached && cached.use_count() == 1) return std::move(cached);
        return std::make_shared<DibImage>();
    }

    std::shared_ptr<const DibImage> remember(int32_t slot, std::shared_ptr<DibImage> image)
    {
        cachedSlot = image ? slot : -1;
        cached = std::move(image);
        return cached;
    }

    std::shared_ptr<DibImage> rawPicture(int32_t rank)
    {
        std::vector<uint8_t> data;
        ++rawChunksRead;
        chunks.read(rank, data);
        std::shared_ptr<DibImage> image = freshImage();
        if (data.empty() || !raw->convert(data.data(), data.size(), *image)) return nullptr;
        return image;
    }

    std::shared_ptr<const DibImage> dibOf(const FramePlacement::Frame& f)
    {
        if (raw) return remember(f.slot, rawPicture(f.source));
        FramePtr picture = decoder->picture(f.slot, f.source);
        std::shared_ptr<DibImage> image = picture ? freshImage() : nullptr;
        if (image && !converter.convert(picture.get(), *image)) image.reset();
        return remember(f.slot, std::move(image));
    }

    std::shared_ptr<const DecodedFrame> decodedOf(const FramePlacement::Frame& f)
    {
        if (f.slot == decodedSlot && decodedPicture) return decodedPicture;
        auto data = std::make_unique<DecodedFrame::Data>();
        if (raw) {
            data->dib = rawPicture(f.source);
            if (!data->dib) return nullptr;
        } else {
            data->frame = decoder->picture(f.slot, f.source);
            if (!data->frame || frameTooLarge(data->frame->width, data->frame->height)) return nullptr;
        }
        decodedSlot = f.slot;
        decodedPicture = std::make_shared<const DecodedFrame>(std::move(data));
        return decodedPicture;
    }
};

VideoSource::VideoSource(std::shared_ptr<const AviFile> file, int decodingThreads)
{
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
        d.readRaw();
        return;
    }
    // Some writers store plain pixels under a code of their own (MEncoder's
    // raw bgr24 says 0x18 'R' 'G' 'B'); the header still tells them apart.
    const AVCodec* codec = decoderFor(t);
    try {
        if (!codec) throw NoVideoError("no decoder for " + fourccText(t.compression()));
        d.openDecoder(codec, std::clamp(decodingThreads, 1, kMostDecodingThreads));
    } catch (const NoVideoError&) {
        // FFmpeg's raw decoder knows no pixel format for such a code either.
        bool noDecoder = !codec || codec->id == AV_CODEC_ID_RAWVIDEO;
        if (!noDecoder || !RawFrames::looksUncompressed(t)) throw;
        d.readRaw();
    }
}

VideoSource::~VideoSource() = default;

const StreamInfo& VideoSource::info() const { return impl_->info; }
const std::shared_ptr<const AviFile>& VideoSource::file() const { return impl_->file; }
bool VideoSource::framesIndependent() const { return impl_->raw || impl_->decoder->intraOnly(); }

std::shared_ptr<const DibImage> VideoSource::frame(int32_t n)
{
    Impl& d = *impl_;
    std::optional<FramePlacement::Frame> f = d.placement->frameAt(n);
    if (!f) return nullptr;
    if (f->slot == d.cachedSlot && d.cached) return d.cached;
    return d.dibOf(*f);
}

std::shared_ptr<const DecodedFrame> VideoSource::decoded(int32_t n)
{
    std::optional<FramePlacement::Frame> f = impl_->placement->frameAt(n);
    return f ? impl_->decodedOf(*f) : nullptr;
}

uint64_t VideoSource::chunksDecoded() const { return impl_->raw ? impl_->rawChunksRead : impl_->decoder->chunksSent(); }

size_t VideoSource::footprint() const
{
    const Impl& d = *impl_;
    size_t picture = size_t(std::max(d.info.width, 1)) * size_t(std::max(d.info.height, 1)) * 3;
    size_t pictures = d.raw ? 1 : kDecoderPictures + d.decoder->picturesHeld();
    return sizeof(Impl) + d.track.chunks.size() * sizeof(ChunkRef) + d.placement->footprint() + picture * pictures;
}

}  // namespace decoder
