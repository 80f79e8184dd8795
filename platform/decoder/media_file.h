#pragma once

#include "platform/decoder/container/file_reader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace decoder {

class AviFile;
class FormatFile;

// The video stream as an AVI stream header tells it: frames a second as
// rate / scale, the length in frames, the codec's four-character code, and the
// size of the pictures as they are handed out (turned as a player turns them).
struct VideoHeader {
    uint32_t handler = 0;
    uint32_t scale = 1, rate = 0;
    uint32_t length = 0;
    int32_t width = 0, height = 0;
};

// An opened video file of any container the core reads: an AVI through the
// core's own reader (its index, recovery and palettes), MP4/MOV, Matroska/WebM,
// MPEG-TS and MPEG-PS through libavformat. The layers above ask it for the
// reader of its container and never look at the bytes themselves. Immutable
// once opened; safe to share between threads.
class MediaFile {
public:
    // Throws OpenError when the file is missing or unreadable, NotAviError when
    // it is none of the containers above, and the reader's own errors when it is
    // one of them but cannot be read (an MP4 without its index, ...).
    static std::shared_ptr<const MediaFile> open(const std::string& path);

    explicit MediaFile(std::shared_ptr<const AviFile> avi);
    explicit MediaFile(std::shared_ptr<const FormatFile> format);

    // Exactly one of the two is set.
    const std::shared_ptr<const AviFile>& avi() const { return avi_; }
    const std::shared_ptr<const FormatFile>& format() const { return format_; }

    const FileIdentity& identity() const;
    bool hasVideo() const;
    bool hasAudio() const;
    // Only for a file that has video.
    VideoHeader videoHeader() const;
    // The sample rate of the first sound stream as its format gives it; 0 when none.
    int audioSampleRate() const;

private:
    std::shared_ptr<const AviFile> avi_;
    std::shared_ptr<const FormatFile> format_;
};

}  // namespace decoder
