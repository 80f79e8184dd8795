/*
 * Picks the implementation behind an audio source and passes each call on to it. The constructors
 * choose between the AVI path and the demuxer path, and the one object they get back holds all the
 * state. info() and format() return references into that object, so they last no longer than the
 * source.
 */
#include "platform/decoder/sound/audio_source.h"

#include "platform/decoder/decoder_error.h"
#include "platform/decoder/sound/avi_audio.h"
#include "platform/decoder/sound/format_audio.h"

#include <utility>

namespace decoder {

size_t PcmFormat::bytesPerSample() const
{
    switch (type) {
    case SampleType::UInt8: return 1;
    case SampleType::Int16: return 2;
    case SampleType::Int32:
    case SampleType::Float: return 4;
    }
    return 2;
}

AudioSource::AudioSource(std::shared_ptr<const MediaFile> file, const PcmFormat& out)
{
    // A null file is reported just like one without sound.
    if (!file || !file->hasAudio()) throw NoAudioError("no audio stream");
    impl_ = file->avi() ? MakeAviAudio(file->avi(), out) : MakeFormatAudio(std::move(file), out);
}

AudioSource::AudioSource(std::shared_ptr<const AviFile> file, const PcmFormat& out) : impl_(MakeAviAudio(std::move(file), out)) {}

AudioSource::~AudioSource() = default;

const AudioInfo& AudioSource::info() const { return impl_->info; }
const PcmFormat& AudioSource::format() const { return impl_->out; }
void AudioSource::seek(double seconds) { impl_->seek(seconds); }
void AudioSource::read(uint8_t* into, size_t frames) { impl_->read(into, frames); }
int64_t AudioSource::position() const { return impl_->position(); }

}  // namespace decoder
