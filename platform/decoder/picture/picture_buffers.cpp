#include "platform/decoder/picture/picture_buffers.h"

#include "platform/decoder/picture/spare_memory.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <climits>
#include <cstring>

namespace decoder {
namespace {

// FFmpeg's pool pads every plane for its widest SIMD alignment.
constexpr size_t kPlanePadding = 16 + 64 - 1;

void giveBack(void* size, uint8_t* data) { SpareMemory::instance().give(data, reinterpret_cast<size_t>(size)); }

// A pool's new buffer, zeroed as FFmpeg's av_buffer_allocz gives it.
AVBufferRef* zeroedBuffer(size_t size)
{
    uint8_t* data = SpareMemory::instance().take(size);
    if (!data) return nullptr;
    std::memset(data, 0, size);
    AVBufferRef* ref = av_buffer_create(data, size, giveBack, reinterpret_cast<void*>(size), 0);
    if (!ref) SpareMemory::instance().give(data, size);
    return ref;
}

// FFmpeg's error concealment fills every part of a picture these decoders
// could not decode from the picture's own references, so nothing of an older
// buffer shows; other decoders leave such parts as the buffer held them.
bool concealsErrors(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return true;
    default: return false;
    }
}

// A picture buffer that starts black: what a damaged packet leaves undecoded
// is then the same however the picture was reached (buffers are reused, and
// would show an older picture there).
int blackBuffer(AVCodecContext* c, AVFrame* f, int flags)
{
    int ret = PictureBuffers::get(c, f, flags);
    if (ret < 0) return ret;
    ptrdiff_t lines[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
    AVColorRange range = storedValue(f->color_range) == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_image_fill_black(f->data, lines, AVPixelFormat(f->format), range, f->width, f->height) < 0) {
        for (int p = 0; p < 4 && f->buf[p]; ++p) std::memset(f->buf[p]->data, 0, f->buf[p]->size);
    }
    return 0;
}

}  // namespace

PictureBuffers::PictureBuffers() { SpareMemory::instance().opened(); }

PictureBuffers::~PictureBuffers()
{
    release();
    SpareMemory::instance().closed();
}

void PictureBuffers::use(AVCodecContext* c, const AVCodec* codec, PictureBuffers* buffers)
{
    if (codec->capabilities & AV_CODEC_CAP_DR1) {
        c->opaque = buffers;
        c->get_buffer2 = get;
    }
    if (!concealsErrors(codec->id)) c->get_buffer2 = blackBuffer;
}

int PictureBuffers::get(AVCodecContext* c, AVFrame* f, int flags)
{
    auto* self = static_cast<PictureBuffers*>(c->opaque);
    if (!self || c->hw_frames_ctx || c->codec_type != AVMEDIA_TYPE_VIDEO || f->data[0] || f->data[1] || f->data[2] ||
        f->data[3])
        return avcodec_default_get_buffer2(c, f, flags);
    if (!self->fits(f) && !self->lay(c, f)) {
        self->release();
        return avcodec_default_get_buffer2(c, f, flags);
    }
    std::memset(f->data, 0, sizeof f->data);
    std::memset(f->linesize, 0, sizeof f->linesize);
    f->extended_data = f->data;
    for (int i = 0; i < 4 && self->pools_[i]; ++i) {
        f->linesize[i] = self->linesize_[i];
        f->buf[i] = av_buffer_pool_get(self->pools_[i]);
        if (!f->buf[i]) {
            for (int j = 0; j <= i; ++j) av_buffer_unref(&f->buf[j]);
            std::memset(f->data, 0, sizeof f->data);
            return AVERROR(ENOMEM);
        }
        f->data[i] = f->buf[i]->data;
    }
    return 0;
}

bool PictureBuffers::fits(const AVFrame* f) const
{
    return pools_[0] && f->format == format_ && f->width == width_ && f->height == height_;
}

// The planes' layout and pools as FFmpeg's default get_buffer2 makes them for
// this picture; false for a layout it would treat otherwise (palettes).
bool PictureBuffers::lay(AVCodecContext* c, const AVFrame* f)
{
    release();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_PAL)) return false;
    int w = f->width, h = f->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(c, &w, &h, align);
    int lines[4];
    for (bool unaligned = true; unaligned;) {
        // Linesizes are not aligned one by one: decoders rely on their ratios.
        if (av_image_fill_linesizes(lines, c->pix_fmt, w) < 0) return false;
        w += w & ~(w - 1);
        unaligned = false;
        for (int i = 0; i < 4; ++i) unaligned |= align[i] && lines[i] % align[i];
    }
    const ptrdiff_t wide[4] = {lines[0], lines[1], lines[2], lines[3]};
    size_t sizes[4];
    if (av_image_fill_plane_sizes(sizes, c->pix_fmt, h, wide) < 0) return false;
    int planes = 0;
    while (planes < 4 && sizes[planes]) ++planes;
    if (planes != av_pix_fmt_count_planes(c->pix_fmt)) return false;
    for (int i = 0; i < planes; ++i) {
        if (sizes[i] > size_t(INT_MAX) - kPlanePadding) return false;
        linesize_[i] = lines[i];
        pools_[i] = av_buffer_pool_init(sizes[i] + kPlanePadding, zeroedBuffer);
        if (!pools_[i]) return false;
    }
    format_ = f->format;
    width_ = f->width;
    height_ = f->height;
    return true;
}

// Pictures still out keep their pool until they are released.
void PictureBuffers::release()
{
    for (AVBufferPool*& pool : pools_) av_buffer_pool_uninit(&pool);
    std::memset(linesize_, 0, sizeof linesize_);
    format_ = -1;
}

}  // namespace decoder
