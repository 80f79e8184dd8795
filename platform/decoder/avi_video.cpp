#include "platform/decoder/avi_video.h"

#include "platform/decoder/container/avi_file.h"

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
class AviVideo : public VideoSource::Impl {
public:
    AviVideo(std::shared_ptr<const MediaFile> media, int decodingThreads);

    bool framesIndependent() const override { return raw || decoder->intraOnly(); }
    int32_t framesHeld() const override { return int32_t(std::min<size_t>(track.chunks.size(), INT32_MAX)); }
    bool keyframe(int32_t n) const override;
    std::vector<int32_t> keyframes() const override;
    double presentationSeconds(int32_t n) const override { return double(n) / info.framesPerSecond(); }
    double timelineSeconds(int32_t n) const override { return (double(track.start) + double(n)) / info.framesPerSecond(); }
    std::shared_ptr<const DibImage> frame(int32_t n) override;
    std::shared_ptr<const DecodedFrame> decoded(int32_t n) override;
    size_t footprint() const override;
    uint64_t chunksDecoded() const override { return raw ? rawChunksRead : decoder->chunksSent(); }

protected:
    void forgetPictures() override
    {
        cachedAt = decodedAt = Shown{};
        cached.reset();
        decodedPicture.reset();
    }

private:
    const AviFile& avi;
    const VideoTrack& track;
    StreamChunks chunks;
    PaletteTimeline palettes;
    std::unique_ptr<FramePlacement> placement;
    std::optional<RawFrames> raw;
    std::unique_ptr<PictureDecoder> decoder;
    PictureConverter converter;
    uint64_t rawChunksRead = 0;

    std::optional<Shown> cachedAt;  // what `cached` shows; a null `cached` there: that frame has no picture
    std::shared_ptr<DibImage> cached;
    Shown decodedAt;
    std::shared_ptr<const DecodedFrame> decodedPicture;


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
        setCodec(codec->name);
    }

    // --- pictures ---------------------------------------------------------

    std::shared_ptr<DibImage> freshImage()
    {
        // The last picture's buffer is reused when nobody holds it any more.
        if (cached && cached.use_count() == 1) {
            cachedAt.reset();
            return std::move(cached);
        }
        return std::make_shared<DibImage>();
    }

    std::shared_ptr<const DibImage> remember(const Shown& at, std::shared_ptr<DibImage> image)
    {
        cachedAt = at;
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

AviVideo::AviVideo(std::shared_ptr<const MediaFile> media, int decodingThreads)
    : avi(*media->avi()), track(*avi.video()), chunks(avi, track), palettes(avi.reader(), track)
{
    file = std::move(media);
    const VideoTrack& t = track;
    info.frameCount = int32_t(std::min<uint64_t>(t.length ? t.length : t.chunks.size(), INT32_MAX));
    info.width = t.width();
    info.height = t.height() < 0 && t.height() != INT32_MIN ? -t.height() : t.height();
    info.rate = t.rate;
    info.scale = t.scale ? t.scale : 1;
    info.fourcc = t.compression();
    info.container = "AVI";
    info.recovered = t.recovered;
    info.claimedLength = t.claimedLength;
    if (RawFrames::handles(t)) {
        readRaw();
        return;
    }
    // Some writers store plain pixels under a code of their own; the header
    // still tells them apart.
    const AVCodec* codec = decoderFor(t);
    try {
        if (!codec) throw NoVideoError("no decoder for " + fourccText(t.compression()));
        openDecoder(codec, std::clamp(decodingThreads, 1, kMostDecodingThreads));
    } catch (const NoVideoError&) {
        // FFmpeg's raw decoder knows no pixel format for such a code either.
        bool noDecoder = !codec || codec->id == AV_CODEC_ID_RAWVIDEO;
        if (!noDecoder || !RawFrames::looksUncompressed(t)) throw;
        readRaw();
    }
}

bool AviVideo::keyframe(int32_t n) const
{
    if (n < 0 || size_t(n) >= track.chunks.size()) return false;
    if (framesIndependent()) return true;
    return track.keyframesKnown && track.chunks[size_t(n)].keyframe && track.chunks[size_t(n)].size > 0;
}

std::vector<int32_t> AviVideo::keyframes() const
{
    std::vector<int32_t> keys;
    for (int32_t n = 0; n < framesHeld(); ++n)
        if (keyframe(n)) keys.push_back(n);
    return keys;
}

std::shared_ptr<const DibImage> AviVideo::frame(int32_t n)
{
    std::optional<FramePlacement::Frame> f = placement->frameAt(n);
    if (!f) return nullptr;
    const Shown at = shownAt(n, *f);
    if (cachedAt == at) return cached;
    return dibOf(*f, at);
}

std::shared_ptr<const DecodedFrame> AviVideo::decoded(int32_t n)
{
    std::optional<FramePlacement::Frame> f = placement->frameAt(n);
    return f ? decodedOf(*f, shownAt(n, *f)) : nullptr;
}

size_t AviVideo::footprint() const
{
    size_t picture = size_t(std::max(info.width, 1)) * size_t(std::max(info.height, 1)) * 3;
    size_t pictures = raw ? 1 : kDecoderPictures + decoder->picturesHeld();
    return sizeof(AviVideo) + track.chunks.size() * sizeof(ChunkRef) +
           track.paletteChanges.size() * sizeof(PaletteChangeRef) + palettes.footprint() +
           placement->footprint() + picture * pictures;
}

}  // namespace

std::unique_ptr<VideoSource::Impl> MakeAviVideo(std::shared_ptr<const MediaFile> file, int decodingThreads)
{
    return std::make_unique<AviVideo>(std::move(file), decodingThreads);
}

}  // namespace decoder
