#include "platform/decoder/picture_conversion.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <vector>

namespace decoder {

bool frameTooLarge(int w, int h)
{
    return w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide ||
           uint64_t(w) * uint64_t(h) * 3 > kMaxFrameBytes;
}

bool convertFrame(const AVFrame* f, SwsContext*& sws, DibImage& image)
{
    if (frameTooLarge(f->width, f->height)) return false;
    sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                               AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!sws || !pd) return false;
    image.reset(f->width, f->height);
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.stride()), 0, 0, 0};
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
        return sws_scale(sws, src, srcStride, 0, f->height, dst, dstStride) == f->height;
    }
    // An odd height with vertically shared chroma: upside down, the chroma rows
    // would pair with other luma rows; deeper samples are dithered by row. Convert
    // top-down, then turn the rows over.
    thread_local std::vector<uint8_t> topDown;
    const size_t rowBytes = size_t(f->width) * 3;
    topDown.resize(image.stride() * size_t(f->height) + DibImage::kTailPadding);
    uint8_t* tmp[4] = {topDown.data(), nullptr, nullptr, nullptr};
    if (sws_scale(sws, f->data, f->linesize, 0, f->height, tmp, dstStride) != f->height) return false;
    for (int y = 0; y < f->height; ++y)
        std::memcpy(image.topRow(y), topDown.data() + image.stride() * size_t(y), rowBytes);
    return true;
}

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

DecodedFrame::DecodedFrame(std::unique_ptr<Data> data) : d_(std::move(data)) {}
DecodedFrame::~DecodedFrame() = default;

int32_t DecodedFrame::width() const { return d_->dib ? d_->dib->width() : d_->frame->width; }
int32_t DecodedFrame::height() const { return d_->dib ? d_->dib->height() : d_->frame->height; }

bool DecodedFrame::toDib(DibImage& out) const
{
    if (d_->dib) {
        out = *d_->dib;
        return true;
    }
    thread_local std::unique_ptr<SwsContext, SwsFree> converter;
    SwsContext* sws = converter.release();
    bool ok = convertFrame(d_->frame.get(), sws, out);
    converter.reset(sws);
    return ok;
}

}  // namespace decoder
