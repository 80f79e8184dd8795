#pragma once

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/media_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace decoder {

enum class SampleType { UInt8, Int16, Int32, Float };

// Interleaved PCM: `channels` samples of one type per frame.
struct PcmFormat {
    int sampleRate = 48000;
    int channels = 2;
    SampleType type = SampleType::Int16;

    size_t bytesPerSample() const;
    size_t bytesPerFrame() const { return bytesPerSample() * size_t(channels); }
    bool operator==(const PcmFormat&) const = default;
};

struct AudioInfo {
    std::string codec;    // the decoder's name
    int sampleRate = 0;   // as the stream's format gives them
    int channels = 0;
};

// The sound of a file's first audio stream, decoded and converted to one PCM
// format, on the file's time line, which its pictures share
// (VideoSource::timelineSeconds): the sample read at position s lies at
// s / sampleRate seconds of it. Before the stream begins and after it ends
// there is silence, and so there is where the stream has none or is damaged.
// Where the sound lies on the time line comes from the container, so a damaged
// stretch cannot shift what follows it: an AVI's from its stream header
// (chunks at the times AudioTimeline gives), the other containers' from the
// stamps of their packets. Not thread-safe: one user at a time.
class AudioSource {
public:
    // Throws NoAudioError when the file has no audio stream or none that can be
    // decoded. The file's kind picks the implementation (avi_audio.h,
    // format_audio.h).
    AudioSource(std::shared_ptr<const MediaFile> file, const PcmFormat& out);
    AudioSource(std::shared_ptr<const AviFile> file, const PcmFormat& out);
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    const AudioInfo& info() const;
    const PcmFormat& format() const;

    // The next read starts with the sample at `seconds`.
    void seek(double seconds);
    // Fills `frames` frames at `into` and moves on by as many.
    void read(uint8_t* into, size_t frames);
    // The position of the next frame read.
    int64_t position() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace decoder
