#include "platform/decoder/video_source.h"

#include "platform/decoder/container/codec_tags.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/placement/frame_placement.h"
#include "platform/decoder/picture/picture_conversion.h"
#include "platform/decoder/picture/picture_decoder.h"
#include "platform/decoder/picture/raw_frames.h"
#include "platform/decoder/placement/stream_order.h"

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

// What a frame shows: the picture of a display slot, in the palette of the
// frame (the changes before it). A frame that repeats the picture before it
// after a palette change shows the same pixels in other colours.
struct Shown {
    int32_t slot = -1;
    size_t palette = 0;
    bool operator==(const Shown&) const = default;
};

// Who owns what: the source owns its placement, its decoder, its palettes and
// the last picture it handed out (shared with the caller, who may keep it).
// All of it is used by one thread at a time.
struct VideoSource::Impl {
    std::shared_ptr<const AviFile> file;
    const VideoTrack& track;
    StreamInfo info;
    StreamChunks chunks;
    PaletteTimeline palettes;
    std::unique_ptr<FramePlacement> placement;
    std::optional<RawFrames> raw;
    std::unique_ptr<PictureDecoder> decoder;
    PictureConverter converter;
    std::shared_ptr<const StreamColours> colours = std::make_shared<StreamColours>();
    uint64_t rawChunksRead = 0;

    Shown cachedAt;
    std::shared_ptr<DibImage> cached;
    Shown decodedAt;
    std::shared_ptr<const DecodedFrame> decodedPicture;

    explicit Impl(std::shared_ptr<const AviFile> f)
        : file(std::move(f)), track(*file->video()), chunks(*file, track), palettes(file->reader(), track)
    {
    }

    Shown shownAt(int32_t position, const FramePlacement::Frame& f) const
    {
        return {f.slot, palettes.changesBefore(position)};
    }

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
        const bool paletted = !track.colourTable().empty() || palettes.changes();
        decoder = std::make_unique<PictureDecoder>(track, codec, threads, *placement, chunks,
                                                   paletted ? &palettes : nullptr);
        info.codec = codec->name;
        StreamColours stream = codecColours(codec->name);
        stream.container = colours->container;
        colours = std::make_shared<const StreamColours>(stream);
    }

    // --- pictures ---------------------------------------------------------

    std::shared_ptr<DibImage> freshImage()
    {
        // The last picture's buffer is reused when nobody holds it any more.
        if (cached && cached.use_count() == 1) return std::move(cached);
        return std::make_shared<DibImage>();
    }

    std::shared_ptr<const DibImage> remember(const Shown& at, std::shared_ptr<DibImage> image)
    {
        cachedAt = image ? at : Shown{};
        cached = std::move(image);
        return cached;
    }

    std::shared_ptr<DibImage> rawPicture(int32_t rank, const Shown& at)
    {
        std::vector<uint8_t> data;
        ++rawChunksRead;
        chunks.read(rank, data);
        std::shared_ptr<DibImage> image = freshImage();
        if (data.empty() || !raw->convert(data.data(), data.size(), palettes.after(at.palette), *image)) return nullptr;
        return image;
    }

    // The decoder gives a picture the palette in force at its own chunk. A
    // frame with a palette change between that chunk and its own (a
    // zero-length chunk after a change, which repeats the picture before it)
    // shows the picture's indices in its own palette, held in `palette`.
    FramePtr inFramePalette(FramePtr picture, int32_t source, const Shown& at, std::vector<uint8_t>& palette)
    {
        if (!picture || palettes.changesBefore(placement->positionOfRank(source)) == at.palette) return picture;
        palette.resize(AVPALETTE_SIZE);
        ToFfmpegPalette(palettes.after(at.palette), palette.data());
        return WithPalette(picture.get(), palette.data());
    }

    std::shared_ptr<const DibImage> dibOf(const FramePlacement::Frame& f, const Shown& at)
    {
        if (raw) return remember(at, rawPicture(f.source, at));
        std::vector<uint8_t> palette;
        FramePtr picture = inFramePalette(decoder->picture(f.slot, f.source), f.source, at, palette);
        std::shared_ptr<DibImage> image = picture ? freshImage() : nullptr;
        if (image && !converter.convert(picture.get(), *colours, *image)) image.reset();
        return remember(at, std::move(image));
    }

    std::shared_ptr<const DecodedFrame> decodedOf(const FramePlacement::Frame& f, const Shown& at)
    {
        if (at == decodedAt && decodedPicture) return decodedPicture;
        auto data = std::make_unique<DecodedFrame::Data>();
        if (raw) {
            data->dib = rawPicture(f.source, at);
            if (!data->dib) return nullptr;
        } else {
            data->frame = inFramePalette(decoder->picture(f.slot, f.source), f.source, at, data->palette);
            data->colours = colours;
            if (!data->frame || frameTooLarge(data->frame->width, data->frame->height)) return nullptr;
        }
        decodedAt = at;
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
    const Shown at = d.shownAt(n, *f);
    if (at == d.cachedAt && d.cached) return d.cached;
    return d.dibOf(*f, at);
}

std::shared_ptr<const DecodedFrame> VideoSource::decoded(int32_t n)
{
    std::optional<FramePlacement::Frame> f = impl_->placement->frameAt(n);
    return f ? impl_->decodedOf(*f, impl_->shownAt(n, *f)) : nullptr;
}

void VideoSource::setContainerColours(const ColourTags& tags)
{
    Impl& d = *impl_;
    StreamColours stream = *d.colours;
    stream.container = tags;
    d.colours = std::make_shared<const StreamColours>(stream);
    // Pictures converted before were converted without them.
    d.cachedAt = d.decodedAt = Shown{};
    d.cached.reset();
    d.decodedPicture.reset();
}

uint64_t VideoSource::chunksDecoded() const { return impl_->raw ? impl_->rawChunksRead : impl_->decoder->chunksSent(); }

size_t VideoSource::footprint() const
{
    const Impl& d = *impl_;
    size_t picture = size_t(std::max(d.info.width, 1)) * size_t(std::max(d.info.height, 1)) * 3;
    size_t pictures = d.raw ? 1 : kDecoderPictures + d.decoder->picturesHeld();
    return sizeof(Impl) + d.track.chunks.size() * sizeof(ChunkRef) +
           d.track.paletteChanges.size() * sizeof(PaletteChangeRef) + d.palettes.footprint() +
           d.placement->footprint() + picture * pictures;
}

}  // namespace decoder
