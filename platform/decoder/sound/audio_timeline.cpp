/*
 * Turns the stream header's figures and the chunk sizes into times in seconds. The constructor
 * settles once whether the stream counts bytes or chunks, and byteTime(), chunkStart() and
 * chunkAt() all follow that choice through sampleSize_. Times are computed from the stream's start
 * rather than added up, so rounding does not build up.
 */
#include "platform/decoder/sound/audio_timeline.h"

#include <algorithm>
#include <initializer_list>

namespace decoder {

namespace {

constexpr uint16_t kMp3 = 0x0055;
// The tags FFmpeg reads as AAC in AVI files.
constexpr uint16_t kAacTags[] = {0x00ff, 0x1600, 0x706d, 0x4143, 0xa106};

bool isAac(uint16_t tag) { return std::find(std::begin(kAacTags), std::end(kAacTags), tag) != std::end(kAacTags); }

uint32_t effectiveSampleSize(const AudioTrack& t)
{
    const uint16_t align = t.blockAlign();
    const uint16_t tag = t.formatTag();
    const bool framePerChunk = (tag == kMp3 && align == 1152 && t.sampleSize == 1152) ||
                               (isAac(tag) && (align == 1024 || align == 4096) && t.sampleSize == align);
    if (framePerChunk) return 0;
    // With sample size 1 and block align 4, the time line counts blocks of 4 bytes.
    if (t.sampleSize && align && t.sampleSize != align) return align;
    return t.sampleSize;
}

}  // namespace

AudioTimeline::AudioTimeline(const AudioTrack& track)
    : blockSeconds_(track.rate && track.scale ? double(track.scale) / double(track.rate) : 0),
      start_(track.start), sampleSize_(effectiveSampleSize(track))
{
    // The leading zero gives each chunk its start and the end one more entry: sizes 10 and 20 make
    // 0, 10, 30.
    chunkBytes_.reserve(track.chunks.size() + 1);
    uint64_t sum = 0;
    chunkBytes_.push_back(0);
    for (const ChunkRef& c : track.chunks) chunkBytes_.push_back(sum += c.size);
}

double AudioTimeline::byteTime(uint64_t b) const
{
    // Whole blocks only: with a sample size of 4, bytes 8 to 11 all lie at block 2.
    const uint64_t blocks = sampleSize_ ? b / sampleSize_ : 0;
    return (double(start_) + double(blocks)) * blockSeconds_;
}

double AudioTimeline::chunkStart(size_t k) const
{
    if (sampleSize_) return byteTime(chunkBytes_[k]);
    return (double(start_) + double(k)) * blockSeconds_;
}

size_t AudioTimeline::chunkAt(double t) const
{
    // chunkStart() never falls as k grows, so the chunks are searched in halves.
    size_t lo = 0, hi = chunkCount();
    // Chunk lo starts at or before t, except that chunk 0 is taken untested; hi is past the end or
    // starts after t.
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (chunkStart(mid) <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace decoder
