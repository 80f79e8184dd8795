/*
 * Hashes a frame's format and size, then its planes row by row, so stride padding stays out of the
 * result.
 */
#include "platform/decoder/picture/picture_hash.h"

#include "platform/decoder/placement/content_hash.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace decoder {

uint64_t PictureHash(const AVFrame* f)
{
    ContentHash hash(uint64_t(f->format));
    hash.add(&f->width, sizeof f->width);
    hash.add(&f->height, sizeof f->height);
    const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!pd) return hash.value();
    int lines[4] = {};
    if (av_image_fill_linesizes(lines, AVPixelFormat(f->format), f->width) < 0) return hash.value();
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        if ((pd->flags & AV_PIX_FMT_FLAG_PAL) && p == 1) {
            // In a paletted format the second plane is no picture rows but 256 palette entries of
            // 4 bytes, 1024 in all.
            hash.add(f->data[1], 1024);
            continue;
        }
        const bool chroma = (p == 1 || p == 2) && !(pd->flags & AV_PIX_FMT_FLAG_RGB);
        // Rounded up as FFmpeg lays chroma out: 4:2:0 at height 5 has 3 chroma rows.
        const int rows = chroma ? AV_CEIL_RSHIFT(f->height, pd->log2_chroma_h) : f->height;
        for (int y = 0; y < rows; ++y) hash.add(f->data[p] + ptrdiff_t(f->linesize[p]) * y, size_t(lines[p]));
    }
    return hash.value();
}

}  // namespace decoder
