/*
 * Converts decoded frames to the output format with a resampler that is built when the first frame
 * arrives. convert() has configure() compare each frame with the input settings of the current
 * resampler and rebuild it only on a difference. The output buffer is reused, so data() holds good
 * only until the next convert().
 */
#include "platform/decoder/sound/pcm_converter.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace decoder {

AVSampleFormat sampleFormatOf(SampleType type)
{
    switch (type) {
    case SampleType::UInt8: return AV_SAMPLE_FMT_U8;
    case SampleType::Int16: return AV_SAMPLE_FMT_S16;
    case SampleType::Int32: return AV_SAMPLE_FMT_S32;
    case SampleType::Float: return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

PcmConverter::PcmConverter(const PcmFormat& out) : format_(out) {}

PcmConverter::~PcmConverter()
{
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
}

bool PcmConverter::configure(const AVFrame& frame)
{
    AVChannelLayout layout{};
    // A layout with no channel order, or an invalid one, becomes the default layout for its
    // channel count.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame.ch_layout) == 0)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return false;
    const auto format = AVSampleFormat(frame.format);
    if (swr_ && frame.sample_rate == inRate_ && format == inFormat_ && av_channel_layout_compare(&layout, &inLayout_) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    // Samples still held by the old resampler are lost here; a caller that wants them calls
    // convert(nullptr) before passing the differing frame.
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    // The member takes over whatever the local layout owns, so the local one must not be
    // uninitialised on this path.
    inLayout_ = layout;
    inRate_ = frame.sample_rate;
    inFormat_ = format;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format_.channels);
    const int ok = swr_alloc_set_opts2(&swr_, &outLayout, sampleFormatOf(format_.type), format_.sampleRate,
                                       &inLayout_, inFormat_, inRate_, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (ok < 0 || swr_init(swr_) < 0) {
        // Freeing also nulls the pointer, so the next frame tries the setup again instead of
        // matching a half-built resampler.
        swr_free(&swr_);
        return false;
    }
    return true;
}

size_t PcmConverter::convert(const AVFrame* frame)
{
    if (frame && (frame->nb_samples <= 0 || frame->sample_rate <= 0 || !configure(*frame))) return 0;
    if (!swr_) return 0;
    const int inCount = frame ? frame->nb_samples : 0;
    // An upper bound that counts samples held from earlier calls; the frames really written may be
    // fewer.
    const int room = swr_get_out_samples(swr_, inCount);
    if (room <= 0) return 0;
    out_.resize(size_t(room) * format_.bytesPerFrame());
    uint8_t* planes[1] = {out_.data()};
    const int got = swr_convert(swr_, planes, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                inCount);
    return got > 0 ? size_t(got) : 0;
}

void PcmConverter::reset()
{
    // With no resampler left, the next frame builds a new one, and a null frame before that yields
    // nothing.
    swr_free(&swr_);
    inRate_ = 0;
}

}  // namespace decoder
