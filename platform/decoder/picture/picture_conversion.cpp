/*
 * Turns decoded frames into 24-bit pixels, whole or in bands of rows. DecodedFrame holds either a
 * ready bitmap or an undecorated decoder frame; for the latter it asks the calling thread's
 * PictureConverter, which has decideColours pick a path and runs the scaler, the precise
 * conversion or tone mapping. A turn is applied after the colours are converted. Size limits are
 * checked before any conversion starts.
 */
#include "platform/decoder/picture/picture_conversion.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace decoder {

bool frameTooLarge(int w, int h)
{
    // The sides are checked first, and the product is taken in 64 bits so that it cannot overflow
    // int.
    return w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide ||
           uint64_t(w) * uint64_t(h) * 3 > kMaxFrameBytes;
}

void ToFfmpegPalette(const Palette& palette, uint8_t* into)
{
    for (size_t i = 0; i < palette.size(); ++i) {
        // Sets the alpha byte: 0x00112233 becomes 0xff112233. The copy by memcpy asks no alignment
        // of the target.
        const uint32_t argb = 0xff000000u | palette[i];
        std::memcpy(into + 4 * i, &argb, 4);
    }
}

FramePtr WithPalette(const AVFrame* picture, const uint8_t* palette)
{
    FramePtr out(av_frame_clone(picture));
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    // The copy owns no buffer for the palette: freeing it frees only the
    // pixel buffers it shares.
    if (out && pd && (pd->flags & AV_PIX_FMT_FLAG_PAL)) out->data[1] = const_cast<uint8_t*>(palette);
    return out;
}

PictureConverter::PictureConverter() = default;
PictureConverter::~PictureConverter() = default;

bool PictureConverter::convertWhole(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    switch (c.path) {
    case ColourPath::Scaler: return scaler_.convert(f, c, image);
    case ColourPath::Precise:
        if (!precise_) precise_ = std::make_unique<PreciseConversion>();
        if (precise_->convert(f, c, image)) return true;
        break;
    case ColourPath::ToneMap:
        if (!toneMapping_) toneMapping_ = std::make_unique<ToneMapping>();
        if (toneMapping_->convert(f, c, image)) return true;
        break;
    }
    // Reached when the precise or tone-mapping path fails: the picture is still converted, with
    // the decision adapted by withinScaler.
    return scaler_.convert(f, withinScaler(c), image);
}

bool PictureConverter::convert(const AVFrame* f, const StreamColours& stream, DibImage& image)
{
    if (frameTooLarge(f->width, f->height)) return false;
    return convertWhole(f, decideColours(factsOf(f), stream), image);
}

bool PictureConverter::convertInBands(const AVFrame* f, const StreamColours& stream,
                                      const DecodedFrame::RowBand& take)
{
    if (frameTooLarge(f->width, f->height)) return false;
    const ColourConversion c = decideColours(factsOf(f), stream);
    if (c.path == ColourPath::Scaler) return scaler_.convertInBands(f, c, take);
    if (!convertWhole(f, c, whole_)) return false;
    // Rows lie bottom-up in memory, so the step from the top row to the next one down is negative.
    // The rows belong to whole_, which the next such conversion on this converter overwrites.
    take(whole_.topRow(0), whole_.height(), -std::ptrdiff_t(whole_.stride()));
    return true;
}

namespace {

// Each thread converts with a converter of its own.
PictureConverter& converter()
{
    // Converters keep state between pictures, so sharing one would let threads disturb each
    // other's conversions.
    thread_local PictureConverter perThread;
    return perThread;
}

}  // namespace

DecodedFrame::DecodedFrame(std::unique_ptr<Data> data) : d_(std::move(data)) {}
// Defined here because destroying the unique_ptr needs Data as a complete type.
DecodedFrame::~DecodedFrame() = default;

int32_t DecodedFrame::width() const
{
    // A transpose swaps the sides, so a stored 1920x1080 frame reports a width of 1080 without
    // being converted.
    if (d_->orientation.transpose) return d_->dib ? d_->dib->height() : d_->frame->height;
    return d_->dib ? d_->dib->width() : d_->frame->width;
}

int32_t DecodedFrame::height() const
{
    if (d_->orientation.transpose) return d_->dib ? d_->dib->width() : d_->frame->width;
    return d_->dib ? d_->dib->height() : d_->frame->height;
}

bool DecodedFrame::toDib(DibImage& out) const
{
    if (d_->dib) {
        out = *d_->dib;
        return true;
    }
    if (d_->orientation.none()) return converter().convert(d_->frame.get(), *d_->colours, out);
    // Orient needs a source apart from its target, hence the separate unturned picture.
    DibImage stored;
    if (!converter().convert(d_->frame.get(), *d_->colours, stored)) return false;
    Orient(stored, d_->orientation, out);
    return true;
}

std::string DecodedFrame::colours() const
{
    if (d_->dib) return "stored as RGB";
    // Decided afresh from the frame's facts; no pixels are converted for it.
    return decideColours(factsOf(d_->frame.get()), *d_->colours).describe();
}

bool DecodedFrame::toRows(const RowBand& take) const
{
    // With a transpose, one output row draws on every stored row, so the picture is turned whole
    // and handed over as a single band. Its memory ends with this call, so `take` must not keep
    // the pointer.
    if (!d_->orientation.none()) {
        DibImage turned;
        if (!toDib(turned)) return false;
        take(turned.topRow(0), turned.height(), -std::ptrdiff_t(turned.stride()));
        return true;
    }
    if (d_->dib) {
        take(d_->dib->topRow(0), d_->dib->height(), -std::ptrdiff_t(d_->dib->stride()));
        return true;
    }
    return converter().convertInBands(d_->frame.get(), *d_->colours, take);
}

}  // namespace decoder
