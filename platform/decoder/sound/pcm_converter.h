#pragma once

// Decoded sound of any layout, rate and sample format into one interleaved PCM
// format, through libswresample. Internal to the decoding core.

#include "platform/decoder/sound/audio_source.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <vector>

struct SwrContext;

namespace decoder {

AVSampleFormat sampleFormatOf(SampleType type);

class PcmConverter {
public:
    explicit PcmConverter(const PcmFormat& out);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Converts one decoded frame, or with null what the resampler still holds;
    // returns how many output frames data() holds. A frame unlike the ones
    // before it (another rate, layout or format) sets the resampler up anew.
    size_t convert(const AVFrame* frame);
    const uint8_t* data() const { return out_.data(); }
    // Forgets what the resampler holds, as after a seek.
    void reset();

private:
    bool configure(const AVFrame& frame);

    PcmFormat format_;
    SwrContext* swr_ = nullptr;
    int inRate_ = 0;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout_{};
    std::vector<uint8_t> out_;
};

}  // namespace decoder
