// Where an audio stream's chunks lie in time, and how converted sound waits to be read.
#include "platform/decoder/sound/audio_timeline.h"
#include "platform/decoder/sound/pcm_queue.h"

#include <gtest/gtest.h>

#include <vector>

using decoder::AudioTimeline;
using decoder::AudioTrack;
using decoder::PcmQueue;

namespace {

// WAVEFORMATEX with the fields the time line reads.
std::vector<uint8_t> waveFormat(uint16_t tag, uint16_t blockAlign)
{
    return {uint8_t(tag), uint8_t(tag >> 8), 2, 0, 0x44, 0xac, 0, 0, 0, 0, 0, 0, uint8_t(blockAlign), uint8_t(blockAlign >> 8),
            16, 0, 0, 0};
}

struct TimelineCase {
    const char* name;
    uint16_t tag, blockAlign;
    uint32_t scale, rate, start, sampleSize;
    std::vector<uint32_t> chunkSizes;
    std::vector<double> starts;  // chunkStart(0..count), the end included
};

class Timelines : public testing::TestWithParam<TimelineCase> {};

TEST_P(Timelines, PlaceEachChunkAsTheHeaderSays)
{
    const TimelineCase& c = GetParam();
    AudioTrack track;
    track.format = waveFormat(c.tag, c.blockAlign);
    track.scale = c.scale;
    track.rate = c.rate;
    track.start = c.start;
    track.sampleSize = c.sampleSize;
    for (uint32_t size : c.chunkSizes) track.chunks.push_back({0, size, true, false});
    const AudioTimeline timeline(track);
    ASSERT_EQ(timeline.chunkCount(), c.chunkSizes.size());
    for (size_t k = 0; k < c.starts.size(); ++k) EXPECT_NEAR(timeline.chunkStart(k), c.starts[k], 1e-9) << k;
    // The chunk that holds t is the last one starting at or before it.
    const auto holding = [&](double t) {
        size_t last = 0;
        for (size_t k = 0; k + 1 < c.starts.size(); ++k)
            if (c.starts[k] <= t) last = k;
        return last;
    };
    for (size_t k = 0; k + 1 < c.starts.size(); ++k)
        for (double t : {c.starts[k], c.starts[k] + 1e-6, (c.starts[k] + c.starts[k + 1]) / 2})
            EXPECT_EQ(timeline.chunkAt(t), holding(t)) << t;
    EXPECT_EQ(timeline.chunkAt(-1.0), 0u);
    EXPECT_EQ(timeline.chunkAt(1e9), c.chunkSizes.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Timelines,
    testing::Values(
        // 44.1 kHz 16-bit stereo, as VirtualDub writes it: scale = block align, rate = bytes per second.
        TimelineCase{"PcmByBytes", 1, 4, 4, 176400, 0, 4, {7056, 7056, 3528}, {0, 0.04, 0.08, 0.1}},
        // The same as MEncoder writes it: scale 1, rate = sample rate.
        TimelineCase{"PcmBySamples", 1, 4, 1, 44100, 0, 4, {7056, 7056, 3528}, {0, 0.04, 0.08, 0.1}},
        // A sample size that differs from the block align counts by the block align.
        TimelineCase{"SampleSizeUnlikeBlockAlign", 1, 4, 1, 44100, 0, 2, {7056, 7056}, {0, 0.04, 0.08}},
        // dwStart puts the first chunk later on the file's time line.
        TimelineCase{"PcmStartingLater", 1, 4, 1, 44100, 22050, 4, {7056}, {0.5, 0.54}},
        // MP3 at a constant rate counted in bytes: chunks need not hold whole frames.
        TimelineCase{"Mp3ByBytes", 0x55, 1, 1, 16000, 0, 1, {640, 641, 639}, {0, 0.04, 0.0800625, 0.12}},
        // VBR MP3: every chunk is one frame of 1152 samples.
        TimelineCase{"Mp3FramePerChunk", 0x55, 1152, 1152, 44100, 0, 0, {417, 209, 626},
                     {0, 1152 / 44100.0, 2304 / 44100.0, 3456 / 44100.0}},
        // MP3 and AAC headers that give the frame's samples as both block align and
        // sample size mean one frame per chunk.
        TimelineCase{"Mp3SampleSizeOfAFrame", 0x55, 1152, 1152, 48000, 0, 1152, {500, 300},
                     {0, 1152 / 48000.0, 2304 / 48000.0}},
        TimelineCase{"AacSampleSizeOfAFrame", 0xff, 1024, 1024, 48000, 2, 1024, {371, 12},
                     {2048 / 48000.0, 3072 / 48000.0, 4096 / 48000.0}},
        TimelineCase{"ZeroLengthChunksTakeNoTime", 1, 4, 1, 44000, 0, 4, {4400, 0, 4400}, {0, 0.025, 0.025, 0.05}}),
    [](const testing::TestParamInfo<TimelineCase>& c) { return std::string(c.param.name); });

std::vector<uint8_t> frames(std::initializer_list<uint8_t> values) { return values; }

// The bytes of `count` frames of `frameBytes` bytes read from the queue.
std::vector<uint8_t> readAll(PcmQueue& q, size_t count, size_t frameBytes = 1)
{
    std::vector<uint8_t> out(count * frameBytes);
    q.read(out.data(), count);
    return out;
}

TEST(PcmQueue, GapsReadAsSilenceAndOverlapsKeepWhatCameFirst)
{
    PcmQueue q(1, 0x80);
    q.clear(10);
    q.place(8, frames({1, 2, 3, 4}).data(), 4);   // 8, 9 lie before the read position
    q.place(13, frames({5, 6}).data(), 2);        // a gap at 12
    q.place(14, frames({7, 8, 9}).data(), 3);     // 14 overlaps
    EXPECT_EQ(q.end(), 17);
    EXPECT_EQ(readAll(q, 9), frames({3, 4, 0x80, 5, 6, 8, 9, 0x80, 0x80}));
    EXPECT_EQ(q.readPosition(), 19);
    EXPECT_EQ(q.end(), 19);
    q.place(18, frames({1, 2}).data(), 2);  // already past
    EXPECT_EQ(readAll(q, 2), frames({2, 0x80}));
}

TEST(PcmQueue, FramesStayWholeAndClearingStartsAnywhere)
{
    PcmQueue q(2, 0);
    q.clear(-3);
    q.place(-4, frames({1, 1, 2, 2, 3, 3}).data(), 3);
    EXPECT_EQ(readAll(q, 3, 2), frames({2, 2, 3, 3, 0, 0}));
    q.clear(1000);
    EXPECT_EQ(q.end(), 1000);
    q.place(1002, frames({9, 9}).data(), 1);
    EXPECT_EQ(readAll(q, 4, 2), frames({0, 0, 0, 0, 9, 9, 0, 0}));
}

}  // namespace
