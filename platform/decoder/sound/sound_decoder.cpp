/*
 * Turns packets into converted samples and gives each run of them a place in the queue. decode()
 * drains the codec, stampOf() turns a frame's time into output samples, and place() weighs that
 * against follows_, the end of the samples before. beginUnit() belongs ahead of a unit's packets,
 * as it counts a disruption down.
 */
#include "platform/decoder/sound/sound_decoder.h"

#include "platform/decoder/decoder_error.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace decoder {

namespace {

// Stamps beyond this many seconds from zero are damage, not times: the place
// they give would not fit the sample count.
constexpr double kFarthestStamp = double(int64_t(1) << 40);

}  // namespace

SoundDecoder::SoundDecoder(CodecContextPtr codec, const PcmFormat& out, ResyncRules rules, std::optional<AVRational> timeBase)
    : codec_(std::move(codec)), out_(out), rules_(rules), timeBase_(timeBase), converter_(out),
      queue_(out.bytesPerFrame(), out.type == SampleType::UInt8 ? 0x80 : 0)
{
    if (!frame_) throw NoAudioError("out of memory");
}

void SoundDecoder::restart(int64_t readPosition)
{
    queue_.clear(readPosition);
    follows_.reset();
    clockShift_ = 0;
    disruptedUnits_ = 0;
    avcodec_flush_buffers(codec_.get());
    converter_.reset();
}

void SoundDecoder::beginUnit()
{
    // disrupt() sets 2: the next unit lowers it to 1 and still counts as disrupted, the one after
    // it reaches 0.
    if (disruptedUnits_ > 0) --disruptedUnits_;
}

void SoundDecoder::decode(const AVPacket* packet)
{
    const int sent = avcodec_send_packet(codec_.get(), packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        if (sent != AVERROR_EOF) disrupt();
        return;
    }
    for (;;) {
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got < 0) {
            if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) disrupt();
            return;
        }
        if (frame_->sample_rate != lastRate_ || frame_->ch_layout.nb_channels != lastChannels_) {
            if (lastRate_ != 0) disrupt();
            lastRate_ = frame_->sample_rate;
            lastChannels_ = frame_->ch_layout.nb_channels;
        }
        const std::optional<int64_t> stamp = stampOf(*frame_);
        place(stamp, converter_.convert(frame_.get()));
        av_frame_unref(frame_.get());
    }
}

std::optional<int64_t> SoundDecoder::stampOf(const AVFrame& frame) const
{
    if (frame.pts == AV_NOPTS_VALUE) return std::nullopt;
    double at;
    if (timeBase_)
        at = double(frame.pts) * out_.sampleRate * timeBase_->num / timeBase_->den;
    else
        at = double(frame.pts) * out_.sampleRate / codec_->sample_rate;
    // A zero denominator or codec rate gives infinity or NaN, which llround could not turn into a
    // position.
    if (!std::isfinite(at) || std::abs(at) > kFarthestStamp * out_.sampleRate) return std::nullopt;
    return std::llround(at);
}

void SoundDecoder::place(std::optional<int64_t> stamp, size_t count)
{
    if (stamp) *stamp -= clockShift_;
    int64_t at = follows_.value_or(stamp.value_or(queue_.end()));
    if (stamp && follows_) {
        const double apart = double(std::llabs(*stamp - *follows_)) / out_.sampleRate;
        // With follows_ at 48000, a stamp of 480000 at 48000 Hz and a clockJump of 5, the 9
        // seconds apart add 432000 to the shift; a later stamp of 481024 then reads as 49024.
        if (rules_.clockJump > 0 && apart > rules_.clockJump)
            clockShift_ += *stamp - *follows_;
        else if (apart > (disruptedUnits_ > 0 ? rules_.afterDisruption : rules_.always))
            at = *stamp;
    }
    if (count) queue_.place(at, converter_.data(), count);
    // Set even when the converter gave no samples, so that a first stamp still fixes where they
    // will start.
    follows_ = at + int64_t(count);
}

}  // namespace decoder
