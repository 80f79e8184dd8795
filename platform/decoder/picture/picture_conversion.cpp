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
    return w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide ||
           uint64_t(w) * uint64_t(h) * 3 > kMaxFrameBytes;
}

void ToFfmpegPalette(const Palette& palette, uint8_t* into)
{
    for (size_t i = 0; i < palette.size(); ++i) {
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

namespace {

// The command line's scaler flags: fftools set "flags=bicubic" for every
// scale filter they insert. Even-sized 4:2:0 and 4:2:2 pictures take swscale's
// unscaled path whatever the flags; other sizes and formats are filtered, so
// the flags decide every pixel there.
constexpr int kCommandLineScalerFlags = SWS_BICUBIC;

// swscale converts these formats, at an even height, with one table-driven
// routine whose red-green-blue and blue-green-red outputs are the same
// pixels; everything else goes through its scaler, whose blue-green-red
// output rounds differently from the red-green-blue one the command line is
// asked for. There we convert to RGB as the command line does, then swap.
bool convertsDirectlyToBgr(AVPixelFormat format, int height)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVA420P: return height % 2 == 0;
    default: return false;
    }
}

void swapRedAndBlue(DibImage& image)
{
    const size_t rowBytes = size_t(image.width()) * 3;
    for (int32_t y = 0; y < image.height(); ++y) {
        uint8_t* row = image.topRow(y);
        for (size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);
    }
}

// The row length the converter writes to. swscale's table-driven routine
// converts whole blocks of 8 pixels and, where the last block would run past
// the row, leaves that block's pixels unwritten: a 4:2:0 picture 1366 pixels
// wide lost its 6 rightmost columns. Its rows get room for the last block; a
// bitmap's rows, whose length the BMP format fixes, are copied from them.
int converterStride(const AVFrame* f)
{
    const size_t bitmapRow = (size_t(f->width) * 3 + 3) & ~size_t(3);
    if (!convertsDirectlyToBgr(AVPixelFormat(f->format), f->height)) return int(bitmapRow);
    return int(std::max(bitmapRow, ((size_t(f->width) + 7) & ~size_t(7)) * 3));
}

// The scale filter's "auto" colour matrix: the picture's own, where swscale
// has coefficients for it, else BT.601.
int matrixOf(int tagged)
{
    bool known = tagged >= AVCOL_SPC_BT709 && tagged <= AVCOL_SPC_BT2020_CL && tagged != AVCOL_SPC_YCGCO;
    return known ? tagged : AVCOL_SPC_BT470BG;
}

}  // namespace

// Sets up the converter for a picture's size, format, matrix and range, as
// the command line's scale filter does for every picture it converts.
bool PictureConverter::prepare(const AVFrame* f, AVPixelFormat target)
{
    // sws_getCachedContext would make a new context for every full-range
    // picture (swscale stores such formats under their limited-range names,
    // so the cached one never matches): a fifth of a small picture's
    // conversion. The command line's filter, too, keeps one per input format.
    const Setup setup{f->width, f->height, f->format, target};
    if (!sws_ || !(setup_ == setup)) {
        sws_.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height, target,
                                  kCommandLineScalerFlags, nullptr, nullptr, nullptr));
        setup_ = setup;
        colorspace_ = range_ = -1;
    }
    if (!sws_) return false;
    const int colorspace = storedValue(f->colorspace);
    const int range = storedValue(f->color_range);
    if (colorspace_ == colorspace && range_ == range) return true;
    int* inverse = nullptr;
    int* table = nullptr;
    int fullIn = 0, fullOut = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws_.get(), &inverse, &fullIn, &table, &fullOut, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* matrix = sws_getCoefficients(matrixOf(colorspace));
        if (range != AVCOL_RANGE_UNSPECIFIED) fullIn = range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(sws_.get(), matrix, fullIn, matrix, fullOut, brightness, contrast, saturation);
    }
    colorspace_ = colorspace;
    range_ = range;
    return true;
}

bool PictureConverter::convert(const AVFrame* f, DibImage& image)
{
    if (frameTooLarge(f->width, f->height)) return false;
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    const bool direct = convertsDirectlyToBgr(AVPixelFormat(f->format), f->height);
    if (!pd || !prepare(f, direct ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24)) return false;
    if (!scale(f, pd, image)) return false;
    if (!direct) swapRedAndBlue(image);
    return true;
}

bool PictureConverter::scale(const AVFrame* f, const AVPixFmtDescriptor* pd, DibImage& image)
{
    SwsContext* sws = sws_.get();
    image.reset(f->width, f->height);
    const size_t rowBytes = size_t(f->width) * 3;
    const int stride = converterStride(f);
    // Where the converter needs longer rows than the bitmap's, it writes to
    // rows of its own, which are copied over.
    thread_local std::vector<uint8_t> staging;
    const bool inPlace = size_t(stride) == image.stride();
    if (!inPlace) staging.resize(size_t(stride) * size_t(f->height) + DibImage::kTailPadding);
    uint8_t* dst[4] = {inPlace ? image.bits() : staging.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if ((pd->log2_chroma_h == 0 || f->height % 2 == 0) && pd->comp[0].depth <= 8) {
        // Reading the source upwards lays the rows out bottom-up; writing forwards
        // keeps the converter's overrun inside the next row or the tail padding.
        // Chroma rows pair up with the same luma rows either way.
        const uint8_t* src[4] = {};
        int srcStride[4] = {};
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            if ((pd->flags & AV_PIX_FMT_FLAG_PAL) && p == 1) {
                src[p] = f->data[p];  // the palette is not a plane
                srcStride[p] = f->linesize[p];
                continue;
            }
            bool chroma = p == 1 || p == 2;
            int rows = chroma ? AV_CEIL_RSHIFT(f->height, pd->log2_chroma_h) : f->height;
            src[p] = f->data[p] + ptrdiff_t(f->linesize[p]) * (rows - 1);
            srcStride[p] = -f->linesize[p];
        }
        if (sws_scale(sws, src, srcStride, 0, f->height, dst, dstStride) != f->height) return false;
        if (!inPlace)
            for (int y = 0; y < f->height; ++y)
                std::memcpy(image.bits() + image.stride() * size_t(y), staging.data() + size_t(stride) * size_t(y),
                            rowBytes);
        return true;
    }
    // An odd height with vertically shared chroma: upside down, the chroma rows
    // would pair with other luma rows; deeper samples are dithered by row. Convert
    // top-down, then turn the rows over.
    staging.resize(size_t(stride) * size_t(f->height) + DibImage::kTailPadding);
    dst[0] = staging.data();
    if (sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride) != f->height) return false;
    for (int y = 0; y < f->height; ++y)
        std::memcpy(image.topRow(y), staging.data() + size_t(stride) * size_t(y), rowBytes);
    return true;
}

// The rows that convertInBands converts at a time: a few JPEG block rows,
// even, so that vertically shared chroma rows stay within a band.
constexpr int kBandRows = 16;

bool PictureConverter::convertInBands(const AVFrame* f, const DecodedFrame::RowBand& take)
{
    const AVPixelFormat format = AVPixelFormat(f->format);
    if (frameTooLarge(f->width, f->height) || !convertsDirectlyToBgr(format, f->height)) {
        if (!convert(f, whole_)) return false;
        take(whole_.topRow(0), whole_.height(), -std::ptrdiff_t(whole_.stride()));
        return true;
    }
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(format);
    if (!pd || !prepare(f, AV_PIX_FMT_BGR24)) return false;
    const int stride = converterStride(f);
    band_.resize(size_t(stride) * kBandRows + DibImage::kTailPadding);
    for (int y = 0; y < f->height; y += kBandRows) {
        const int rows = std::min(kBandRows, f->height - y);
        const uint8_t* src[4] = {};
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            const bool chroma = p == 1 || p == 2;
            src[p] = f->data[p] + ptrdiff_t(f->linesize[p]) * (chroma ? y >> pd->log2_chroma_h : y);
        }
        // The scaler writes a slice where it lies in the whole picture: the
        // band stands in for the picture's rows from y on. The address is
        // only ever offset back into the band.
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(band_.data()) -
                                                      uintptr_t(ptrdiff_t(stride) * y)),
                           nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (sws_scale(sws_.get(), src, f->linesize, y, rows, dst, dstStride) != rows) return false;
        take(band_.data(), rows, stride);
    }
    return true;
}

namespace {

// Each thread converts with a converter of its own.
PictureConverter& converter()
{
    thread_local PictureConverter perThread;
    return perThread;
}

}  // namespace

DecodedFrame::DecodedFrame(std::unique_ptr<Data> data) : d_(std::move(data)) {}
DecodedFrame::~DecodedFrame() = default;

int32_t DecodedFrame::width() const
{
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
    if (d_->orientation.none()) return converter().convert(d_->frame.get(), out);
    DibImage stored;
    if (!converter().convert(d_->frame.get(), stored)) return false;
    Orient(stored, d_->orientation, out);
    return true;
}

bool DecodedFrame::toRows(const RowBand& take) const
{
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
    return converter().convertInBands(d_->frame.get(), take);
}

}  // namespace decoder
