#include "platform/decoder/picture/tone_mapping.h"

#include "platform/decoder/picture/vulkan_pipe.h"

#include <cstdio>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace decoder {
namespace {

// The tone-mapping curve without the device: linear up to a knee, then rolled
// off smoothly towards the peak, so that what lies within SDR's range keeps
// its light.
constexpr const char* kOperator = "mobius";
// Highlights brighter than half SDR white are desaturated towards white, as
// players' tone-mapping does: a saturated colour cannot be bright in SDR.
constexpr double kDesaturation = 0.5;

// The picture as the decision reads its colours, whatever its own tags say.
bool withDecidedColours(const AVFrame* f, const ColourConversion& c, AVFrame* into)
{
    av_frame_unref(into);
    if (av_frame_ref(into, f) < 0) return false;
    into->colorspace = AVColorSpace(c.matrix.value);
    into->color_range = c.fullRange.value ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    into->color_primaries = AVColorPrimaries(c.primaries.value);
    into->color_trc = AVColorTransferCharacteristic(c.transfer.value);
    into->chroma_location = AVChromaLocation(c.chromaLocation.value + 1);
    // The filter reads the peak from the picture's own metadata alone: where
    // it has none, the peak the decision took from the container's.
    if (av_frame_get_side_data(into, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) ||
        av_frame_get_side_data(into, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
        return true;
    AVFrameSideData* light = av_frame_new_side_data(into, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata));
    if (!light) return false;
    *reinterpret_cast<AVContentLightMetadata*>(light->data) = {.MaxCLL = unsigned(c.peak + 0.5), .MaxFALL = 0};
    return true;
}

void copyPlanes(const AVFrame* rgb, DibImage& image)
{
    image.reset(rgb->width, rgb->height);
    for (int y = 0; y < rgb->height; ++y) {
        const uint8_t* g = rgb->data[0] + ptrdiff_t(rgb->linesize[0]) * y;
        const uint8_t* b = rgb->data[1] + ptrdiff_t(rgb->linesize[1]) * y;
        const uint8_t* r = rgb->data[2] + ptrdiff_t(rgb->linesize[2]) * y;
        uint8_t* row = image.topRow(y);
        for (int x = 0; x < rgb->width; ++x) {
            row[3 * x] = b[x];
            row[3 * x + 1] = g[x];
            row[3 * x + 2] = r[x];
        }
    }
}

void copyPacked(const AVFrame* bgra, DibImage& image)
{
    image.reset(bgra->width, bgra->height);
    for (int y = 0; y < bgra->height; ++y) {
        const uint8_t* in = bgra->data[0] + ptrdiff_t(bgra->linesize[0]) * y;
        uint8_t* row = image.topRow(y);
        for (int x = 0; x < bgra->width; ++x)
            for (int k = 0; k < 3; ++k) row[3 * x + k] = in[4 * x + k];
    }
}

}  // namespace

std::string ToneMapping::playerFilters()
{
    return "hwupload,libplacebo=colorspace=gbr:color_primaries=bt709:color_trc=bt470m:range=pc:format=bgra:"
           "tonemapping=bt.2390:tonemapping_mode=max:gamut_mode=desaturate:peak_detect=0:dithering=none,"
           "hwdownload,format=bgra";
}

std::string ToneMapping::filters(const ColourConversion& c)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "zscale=min=%d:rin=%d:cin=%d:pin=%d:tin=%d:t=linear:npl=%g,format=gbrpf32le,"
                  "zscale=p=709,tonemap=tonemap=%s:desat=%g:peak=%.6f,"
                  "zscale=pin=709:tin=linear:t=bt470m:r=full,format=gbrp",
                  c.matrix.value, int(c.fullRange.value), c.chromaLocation.value, c.primaries.value,
                  c.transfer.value, kSdrWhite, kOperator, kDesaturation, c.peak / kSdrWhite);
    return text;
}

bool ToneMapping::convertAsPlayer(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    if (!in_ || !out_ || !withDecidedColours(f, c, in_.get())) return false;
    const bool done = VulkanPipe::run(in_.get(), playerFilters(), out_.get()) && out_->format == AV_PIX_FMT_BGRA;
    av_frame_unref(in_.get());
    if (done) copyPacked(out_.get(), image);
    av_frame_unref(out_.get());
    return done;
}

bool ToneMapping::convertWithoutDevice(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    if (!out_) return false;
    const bool done = filters_.run(f, filters(c), nullptr, out_.get()) && out_->format == AV_PIX_FMT_GBRP;
    if (done) copyPlanes(out_.get(), image);
    av_frame_unref(out_.get());
    return done;
}

bool ToneMapping::convert(const AVFrame* f, const ColourConversion& c, DibImage& image)
{
    return convertAsPlayer(f, c, image) || convertWithoutDevice(f, c, image);
}

}  // namespace decoder
