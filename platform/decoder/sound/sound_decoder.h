#pragma once

// One sound stream's decoder, with its frames converted to the output format
// and placed on the file's time line in the queue a source reads from. The
// sources of every container decode through it. Internal to the decoding core;
// one thread at a time.
//
// A frame goes right after the samples before it while its stamp agrees with
// that place, so that the count of decoded samples keeps time where stamps are
// rounded (the rates of an AVI's headers, Matroska's milliseconds); where the
// two part by more than the rules allow, it goes at its stamp, and the silence
// of a gap, or the overlap of what is dropped, lies there.

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/sound/pcm_converter.h"
#include "platform/decoder/sound/pcm_queue.h"

#include <optional>

namespace decoder {

// How far apart, in seconds, a frame's stamp and the place after the samples
// before it may be before the frame goes at its stamp.
struct ResyncRules {
    double afterDisruption;   // for the rest of a unit that met a disruption and the next unit
    double always;            // at any other time
    // A stamp further off than this is a jump of the stream's clock (a
    // transport stream spliced, its counter wrapped), not a gap in its sound:
    // the sound follows on, and the stamps after it count from the jump.
    // 0: stamps never jump.
    double clockJump = 0;
};

class SoundDecoder {
public:
    // Frames are stamped in `timeBase`; without one, in samples at the codec's
    // current sample rate.
    SoundDecoder(CodecContextPtr codec, const PcmFormat& out, ResyncRules rules, std::optional<AVRational> timeBase);

    AVCodecContext* codec() const { return codec_.get(); }
    const PcmQueue& queue() const { return queue_; }

    // Forgets what the decoder and the queue hold; the next read starts at `readPosition`.
    void restart(int64_t readPosition);
    // The next unit of the stream (an AVI chunk, a packet) is about to be decoded.
    void beginUnit();
    // A decoding error, data passed over: what comes out from here to the end
    // of the next unit goes by its stamps.
    void disrupt() { disruptedUnits_ = 2; }
    // Sends `packet` (null: the end of the stream) and places what comes out.
    void decode(const AVPacket* packet);
    // Places what the resampler still holds, at the end of the stream.
    void flush() { place(std::nullopt, converter_.convert(nullptr)); }
    void read(uint8_t* into, size_t frames) { queue_.read(into, frames); }

private:
    std::optional<int64_t> stampOf(const AVFrame& frame) const;
    void place(std::optional<int64_t> stamp, size_t count);

    CodecContextPtr codec_;
    PcmFormat out_;
    ResyncRules rules_;
    std::optional<AVRational> timeBase_;
    PcmConverter converter_;
    PcmQueue queue_;
    FramePtr frame_{av_frame_alloc()};

    std::optional<int64_t> follows_;  // where the next converted samples go, when they follow on
    int64_t clockShift_ = 0;          // what the stamps are off by since their clock jumped
    int disruptedUnits_ = 0;          // units still decoded under the last disruption
    int lastRate_ = 0, lastChannels_ = 0;
};

}  // namespace decoder
