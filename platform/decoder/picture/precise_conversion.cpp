/*
 * Turns a frame of three or more components into the blue, green, red rows of a bitmap through
 * zimg. The picture goes through in one pass, or in one pass per field when it is interlaced with
 * vertically halved chroma. A pass describes both formats, takes or rebuilds the graph kept for
 * its kind, gives zimg the frame's own planes or aligned copies, and interleaves the planar
 * result. Graphs and scratch buffers stay in the object between calls, and each pass overwrites
 * the buffers.
 */
#include "platform/decoder/picture/precise_conversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

// zimg's planes start and step on whole cache lines (64 bytes for its
// widest SIMD code).
constexpr size_t kAlignment = 64;
// The same number means BT.709 among transfers and among primaries, so one constant serves both.
constexpr int kBt709 = 1;

// Rounds up to a multiple of 2 to the power log2: 7 with log2 1 gives (3 + 1) << 1 = 8; log2 0
// leaves n as it is.
unsigned roundUp(unsigned n, int log2) { return ((n >> log2) + ((n & ((1u << log2) - 1)) != 0)) << log2; }
size_t aligned(size_t n) { return (n + kAlignment - 1) & ~(kAlignment - 1); }
bool isAligned(const void* p, ptrdiff_t stride)
{
    // Or-ing the two tests both at once, as a low bit set in either leaves a remainder. A negative
    // stride that is a multiple of 64 passes too.
    return (reinterpret_cast<uintptr_t>(p) | uintptr_t(stride)) % kAlignment == 0;
}

// The whole picture (field -1) or one of its fields, as zimg describes it.
zimg_image_format inputFormat(const AVFrame* f, const AVPixFmtDescriptor* d, const ColourConversion& c, int field)
{
    zimg_image_format in{};
    zimg_image_format_default(&in, ZIMG_API_VERSION);
    // zimg takes whole chroma samples only: an odd-sized 4:2:0 picture is
    // given an edge column or row of luma more, which no chroma sample lacks.
    const unsigned rows = unsigned(field < 0 ? f->height : f->height / 2);
    in.width = roundUp(unsigned(f->width), d->log2_chroma_w);
    in.height = roundUp(rows, d->log2_chroma_h);
    in.depth = unsigned(d->comp[0].depth);
    in.pixel_type = in.depth > 8 ? ZIMG_PIXEL_WORD : ZIMG_PIXEL_BYTE;
    in.subsample_w = d->log2_chroma_w;
    in.subsample_h = d->log2_chroma_h;
    // Matrix code 0 is the identity: the planes already hold RGB, and convertField then treats
    // none of them as chroma.
    in.color_family = c.matrix.value == 0 ? ZIMG_COLOR_RGB : ZIMG_COLOR_YUV;
    in.matrix_coefficients = zimg_matrix_coefficients_e(c.matrix.value);
    in.transfer_characteristics = zimg_transfer_characteristics_e(c.transfer.value);
    in.color_primaries = zimg_color_primaries_e(c.primaries.value);
    in.pixel_range = c.fullRange.value ? ZIMG_RANGE_FULL : ZIMG_RANGE_LIMITED;
    in.chroma_location = zimg_chroma_location_e(c.chromaLocation.value);
    in.field_parity = field < 0 ? ZIMG_FIELD_PROGRESSIVE : field == 0 ? ZIMG_FIELD_TOP : ZIMG_FIELD_BOTTOM;
    return in;
}

zimg_image_format outputFormat(const zimg_image_format& in, const ColourConversion& c)
{
    // Size, padding included, and field parity carry over, so zimg resamples nothing but
    // subsampled chroma.
    zimg_image_format out = in;
    out.pixel_type = ZIMG_PIXEL_BYTE;
    out.depth = 8;
    out.subsample_w = out.subsample_h = 0;
    out.color_family = ZIMG_COLOR_RGB;
    out.matrix_coefficients = ZIMG_MATRIX_RGB;
    out.pixel_range = ZIMG_RANGE_FULL;
    if (c.toBt709) {
        out.transfer_characteristics = zimg_transfer_characteristics_e(kBt709);
        out.color_primaries = zimg_color_primaries_e(kBt709);
    }
    return out;
}

// As FFmpeg's zscale filter sets zimg up by default.
zimg_graph_builder_params builderParams()
{
    zimg_graph_builder_params p{};
    zimg_graph_builder_params_default(&p, ZIMG_API_VERSION);
    p.resample_filter = ZIMG_RESIZE_BILINEAR;
    p.resample_filter_uv = ZIMG_RESIZE_BILINEAR;
    p.dither_type = ZIMG_DITHER_NONE;
    p.cpu_type = ZIMG_CPU_AUTO;
    p.allow_approximate_gamma = 1;
    return p;
}

// The raw bytes of both formats: a change in any field gives another key, and a needless mismatch
// costs just a rebuild.
std::vector<uint8_t> keyOf(const zimg_image_format& in, const zimg_image_format& out)
{
    std::vector<uint8_t> key(2 * sizeof(zimg_image_format));
    std::memcpy(key.data(), &in, sizeof in);
    std::memcpy(key.data() + sizeof in, &out, sizeof out);
    return key;
}

bool byFields(const AVFrame* f, const AVPixFmtDescriptor* d, const ColourConversion& c)
{
    // With chroma at full height each row has its own, so the fields need no separating. A height
    // divisible by 4 gives each field whole chroma rows: 480 makes 240 luma and 120 chroma rows
    // per field, while 482 is converted whole.
    return c.interlaced.value && d->log2_chroma_h == 1 && f->height % 4 == 0;
}

}  // namespace

PreciseConversion::PreciseConversion() = default;
PreciseConversion::~PreciseConversion() = default;

uint8_t* PreciseConversion::AlignedBuffer::resize(size_t size)
{
    // The spare bytes leave room to move the start up: one at address 100 moves 28 bytes on, to
    // 128. The pointer holds until the next resize.
    bytes.resize(size + kAlignment);
    return bytes.data() + (aligned(reinterpret_cast<uintptr_t>(bytes.data())) - reinterpret_cast<uintptr_t>(bytes.data()));
}

bool PreciseConversion::prepare(Graph& g, const zimg_image_format& in, const zimg_image_format& out)
{
    std::vector<uint8_t> key = keyOf(in, out);
    if (g.graph && g.key == key) return true;
    const zimg_graph_builder_params params = builderParams();
    g.graph.reset(zimg_filter_graph_build(&in, &out, &params));
    // After a failed build graph and key are both empty, so the next call tries again.
    g.key = g.graph ? std::move(key) : std::vector<uint8_t>{};
    return g.graph != nullptr;
}

bool PreciseConversion::convert(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!d || d->nb_components < 3) return false;
    // Done once, before the passes, since both fields write into the same image. If a pass fails,
    // the image is already reset and may hold one field.
    image.reset(f->width, f->height);
    if (!byFields(f, d, c)) return convertField(f, c, -1, image);
    return convertField(f, c, 0, image) && convertField(f, c, 1, image);
}

// Converts the picture (field -1) or one field into its rows of `image`.
bool PreciseConversion::convertField(const AVFrame* f, const ColourConversion& c, int field, DibImage& image)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    const zimg_image_format in = inputFormat(f, d, c, field);
    const zimg_image_format out = outputFormat(in, c);
    // Fields -1, 0 and 1 take slots 0, 1 and 2, so alternating fields don't drive out each other's
    // graph.
    Graph& g = graphs_[field + 1];
    if (!prepare(g, in, out)) return false;
    const int step = field < 0 ? 1 : 2, first = field < 0 ? 0 : field;
    const size_t sampleBytes = in.depth > 8 ? 2 : 1;

    // The picture's planes where zimg can read them as they lie, else copies.
    struct Plane {
        const uint8_t* start;
        ptrdiff_t stride;
        unsigned rows, paddedRows;
        size_t rowBytes, paddedBytes;
    } planes[3];
    const unsigned rows = unsigned(field < 0 ? f->height : f->height / 2);
    // One odd dimension makes all three planes copies, even those that need no extra samples.
    const bool padded = in.width != unsigned(f->width) || in.height != rows;
    size_t copySize = 0;
    for (int i = 0; i < 3; ++i) {
        // The descriptor maps components to planes, so planar RGB stored green first still reaches
        // zimg as red, green, blue.
        const int p = d->comp[i].plane;
        const bool chroma = i > 0 && in.color_family == ZIMG_COLOR_YUV;
        const int sw = chroma ? d->log2_chroma_w : 0, sh = chroma ? d->log2_chroma_h : 0;
        planes[i] = {f->data[p] + ptrdiff_t(f->linesize[p]) * first, ptrdiff_t(f->linesize[p]) * step,
                     unsigned(AV_CEIL_RSHIFT(int(rows), sh)), in.height >> sh,
                     size_t(AV_CEIL_RSHIFT(f->width, sw)) * sampleBytes, size_t(in.width >> sw) * sampleBytes};
        // Must stay the opposite of the test in the loop below: the sizes summed here have to
        // cover the planes copied there.
        if (padded || !isAligned(planes[i].start, planes[i].stride))
            copySize += aligned(planes[i].paddedBytes) * planes[i].paddedRows;
    }
    // One allocation for all the copies, as a resize per plane could move those already handed to
    // zimg.
    uint8_t* copy = copySize ? copy_.resize(copySize) : nullptr;
    zimg_image_buffer_const src{};
    src.version = ZIMG_API_VERSION;
    for (int i = 0; i < 3; ++i) {
        const Plane& pl = planes[i];
        // This mask says the buffer holds the whole plane, not a ring of a few lines.
        src.plane[i].mask = ZIMG_BUFFER_MAX;
        if (!padded && isAligned(pl.start, pl.stride)) {
            src.plane[i].data = pl.start;
            src.plane[i].stride = pl.stride;
            continue;
        }
        const size_t copyStride = aligned(pl.paddedBytes);
        for (unsigned y = 0; y < pl.paddedRows; ++y) {
            uint8_t* row = copy + copyStride * y;
            // Rows past the last one repeat it.
            std::memcpy(row, pl.start + pl.stride * ptrdiff_t(std::min(y, pl.rows - 1)), pl.rowBytes);
            // The last sample is repeated to the right: at 10 bits and width 5 padded to 6, bytes
            // 8 and 9 are copied to 10 and 11.
            for (size_t x = pl.rowBytes; x < pl.paddedBytes; x += sampleBytes)
                std::memcpy(row + x, row + pl.rowBytes - sampleBytes, sampleBytes);
        }
        src.plane[i].data = copy;
        src.plane[i].stride = ptrdiff_t(copyStride);
        copy += copyStride * pl.paddedRows;
    }

    // Output samples are one byte each, so the width is also the row's size in bytes.
    const size_t rgbStride = aligned(size_t(out.width));
    uint8_t* rgb = rgb_.resize(rgbStride * out.height * 3);
    zimg_image_buffer dst{};
    dst.version = ZIMG_API_VERSION;
    for (int i = 0; i < 3; ++i) {
        dst.plane[i].data = rgb + rgbStride * out.height * size_t(i);
        dst.plane[i].stride = ptrdiff_t(rgbStride);
        dst.plane[i].mask = ZIMG_BUFFER_MAX;
    }
    size_t tmpSize = 0;
    if (zimg_filter_graph_get_tmp_size(g.graph.get(), &tmpSize) != ZIMG_ERROR_SUCCESS) return false;
    if (zimg_filter_graph_process(g.graph.get(), &src, &dst, tmp_.resize(tmpSize), nullptr, nullptr, nullptr,
                                  nullptr) != ZIMG_ERROR_SUCCESS)
        return false;
    // Bounded by the frame's own rows and width, not the output's, which drops the padding again.
    for (unsigned y = 0; y < rows; ++y) {
        const uint8_t* r = static_cast<const uint8_t*>(dst.plane[0].data) + rgbStride * y;
        const uint8_t* gr = static_cast<const uint8_t*>(dst.plane[1].data) + rgbStride * y;
        const uint8_t* b = static_cast<const uint8_t*>(dst.plane[2].data) + rgbStride * y;
        // Puts a field's rows back between the other's: row 3 of field 1 becomes picture row 3 * 2
        // + 1 = 7.
        uint8_t* row = image.topRow(int32_t(y) * step + first);
        for (int x = 0; x < f->width; ++x) {
            row[3 * x] = b[x];
            row[3 * x + 1] = gr[x];
            row[3 * x + 2] = r[x];
        }
    }
    return true;
}

}  // namespace decoder
