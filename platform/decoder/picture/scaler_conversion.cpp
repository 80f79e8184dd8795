#include "platform/decoder/picture/scaler_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace decoder {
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
int converterStride(int width, AVPixelFormat format, int height)
{
    const size_t bitmapRow = (size_t(width) * 3 + 3) & ~size_t(3);
    if (!convertsDirectlyToBgr(format, height)) return int(bitmapRow);
    return int(std::max(bitmapRow, ((size_t(width) + 7) & ~size_t(7)) * 3));
}

// The scale filter's "auto" colour matrix for pictures without one of their
// own (RGB, grey, palettes), which it still converts through YCbCr where it
// filters: the picture's tag where swscale has coefficients for it, else BT.601.
int matrixOfUntransformed(int tagged)
{
    bool known = tagged >= AVCOL_SPC_BT709 && tagged <= AVCOL_SPC_BT2020_CL && tagged != AVCOL_SPC_YCGCO;
    return known ? tagged : AVCOL_SPC_BT470BG;
}

// Fields need vertically shared chroma rows of their own: 4:2:0 with whole
// chroma rows in each field.
bool byFields(const AVFrame* f, const AVPixFmtDescriptor* pd, const ColourConversion& c)
{
    return c.interlaced.value && pd->log2_chroma_h == 1 && f->height % 4 == 0 && !(pd->flags & AV_PIX_FMT_FLAG_PAL);
}

}  // namespace

// Sets up a scaler for a picture's size, format, matrix and range, as the
// command line's scale filter does for every picture it converts.
bool ScalerConversion::prepare(Scaler& s, const Setup& setup, const AVFrame* f, const ColourConversion& c)
{
    // sws_getCachedContext would make a new context for every full-range
    // picture (swscale stores such formats under their limited-range names,
    // so the cached one never matches): a fifth of a small picture's
    // conversion. The command line's filter, too, keeps one per input format.
    if (!s.sws || !(s.setup == setup)) {
        s.sws.reset(sws_getContext(setup.width, setup.height, AVPixelFormat(setup.format), setup.width, setup.height,
                                   setup.target, kCommandLineScalerFlags, nullptr, nullptr, nullptr));
        s.setup = setup;
        s.colours = {};
    }
    if (!s.sws) return false;
    Colours colours{c.matrix.value, c.fullRange.value};
    if (c.matrix.value == AVCOL_SPC_RGB) {
        const int range = storedValue(f->color_range);
        colours = {matrixOfUntransformed(storedValue(f->colorspace)),
                   range == AVCOL_RANGE_UNSPECIFIED ? -1 : int(range == AVCOL_RANGE_JPEG)};
    }
    if (s.colours == colours) return true;
    int* inverse = nullptr;
    int* table = nullptr;
    int fullIn = 0, fullOut = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(s.sws.get(), &inverse, &fullIn, &table, &fullOut, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* matrix = sws_getCoefficients(colours.matrix);
        if (colours.fullRange >= 0) fullIn = colours.fullRange;
        sws_setColorspaceDetails(s.sws.get(), matrix, fullIn, matrix, fullOut, brightness, contrast, saturation);
    }
    s.colours = colours;
    return true;
}

bool ScalerConversion::convert(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!pd) return false;
    const bool fields = byFields(f, pd, c);
    const int rows = fields ? f->height / 2 : f->height;
    const AVPixelFormat target =
        convertsDirectlyToBgr(AVPixelFormat(f->format), rows) ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
    if (fields) {
        if (!scaleFields(f, c, target, image)) return false;
    } else {
        if (!prepare(whole_, {f->width, f->height, f->format, target}, f, c) || !scale(f, pd, image)) return false;
    }
    if (target == AV_PIX_FMT_RGB24) swapRedAndBlue(image);
    return true;
}

bool ScalerConversion::scale(const AVFrame* f, const AVPixFmtDescriptor* pd, DibImage& image)
{
    SwsContext* sws = whole_.sws.get();
    image.reset(f->width, f->height);
    const size_t rowBytes = size_t(f->width) * 3;
    const int stride = converterStride(f->width, AVPixelFormat(f->format), f->height);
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

// Each field as a picture of its own: every other row of each plane, chroma
// rows included, converted top-down and woven back.
bool ScalerConversion::scaleFields(const AVFrame* f, const ColourConversion& c, AVPixelFormat target,
                                   DibImage& image)
{
    const int rows = f->height / 2;
    if (!prepare(field_, {f->width, rows, f->format, target}, f, c)) return false;
    image.reset(f->width, f->height);
    const int stride = converterStride(f->width, AVPixelFormat(f->format), rows);
    thread_local std::vector<uint8_t> staging;
    staging.resize(size_t(stride) * size_t(rows) + DibImage::kTailPadding);
    for (int field = 0; field < 2; ++field) {
        const uint8_t* src[4] = {};
        int srcStride[4] = {};
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            src[p] = f->data[p] + ptrdiff_t(f->linesize[p]) * field;
            srcStride[p] = 2 * f->linesize[p];
        }
        uint8_t* dst[4] = {staging.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (sws_scale(field_.sws.get(), src, srcStride, 0, rows, dst, dstStride) != rows) return false;
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.topRow(2 * y + field), staging.data() + size_t(stride) * size_t(y),
                        size_t(f->width) * 3);
    }
    return true;
}

// The rows that convertInBands converts at a time: a few JPEG block rows,
// even, so that vertically shared chroma rows stay within a band.
constexpr int kBandRows = 16;

bool ScalerConversion::convertInBands(const AVFrame* f, const ColourConversion& c,
                                      const DecodedFrame::RowBand& take)
{
    const AVPixelFormat format = AVPixelFormat(f->format);
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(format);
    if (!pd) return false;
    if (!convertsDirectlyToBgr(format, f->height) || byFields(f, pd, c)) {
        if (!convert(f, c, converted_)) return false;
        take(converted_.topRow(0), converted_.height(), -std::ptrdiff_t(converted_.stride()));
        return true;
    }
    if (!prepare(whole_, {f->width, f->height, f->format, AV_PIX_FMT_BGR24}, f, c)) return false;
    const int stride = converterStride(f->width, format, f->height);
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
        if (sws_scale(whole_.sws.get(), src, f->linesize, y, rows, dst, dstStride) != rows) return false;
        take(band_.data(), rows, stride);
    }
    return true;
}

}  // namespace decoder
