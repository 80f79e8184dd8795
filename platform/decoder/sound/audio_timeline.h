#pragma once

#include "platform/decoder/container/avi_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder {

// Where the chunks of an AVI's audio stream lie on the file's time line, in
// seconds from the file's start (the moment of video frame 0 when the video
// starts at 0), read the way the stream header says.
//
// A stream with a sample size counts bytes: a byte at offset b of the stream
// lies at (dwStart + b / sampleSize) * scale / rate, whatever the chunking.
// A stream with sample size 0 counts chunks: chunk k starts at
// (dwStart + k) * scale / rate. Headers of MP3 and AAC that give the frame's
// sample count as both block align and sample size mean one frame per chunk,
// as FFmpeg reads them too; a sample size that differs from a non-zero block
// align is taken to be the block align.
class AudioTimeline {
public:
    explicit AudioTimeline(const AudioTrack& track);

    size_t chunkCount() const { return chunkBytes_.size() - 1; }
    // The sample size the time line counts by; 0 when it counts chunks.
    uint32_t sampleSize() const { return sampleSize_; }
    bool countsBytes() const { return sampleSize_ != 0; }

    // The start of chunk k; k = chunkCount() gives the end of the last one.
    double chunkStart(size_t k) const;
    // Byte b of the stream's data, counted over all chunks (by-byte streams only).
    double byteTime(uint64_t b) const;
    // Where chunk k begins in the stream's data.
    uint64_t chunkByte(size_t k) const { return chunkBytes_[k]; }
    // The last chunk that starts at or before t; 0 when t lies before the first.
    size_t chunkAt(double t) const;

private:
    double blockSeconds_ = 0;  // scale / rate
    uint32_t start_ = 0;
    uint32_t sampleSize_ = 0;
    std::vector<uint64_t> chunkBytes_;  // running sum of the chunks' sizes, chunkCount() + 1 entries
};

}  // namespace decoder
