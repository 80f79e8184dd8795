#pragma once

// The frames of a video stream that a container other than AVI holds, found by
// demuxing alone: every packet in decoding order with its timestamps, and the
// frames in presentation order, each named by the packet whose picture it is.
// Frame n is the n-th picture in presentation order that a decode from the
// start shows, after the edit list: pictures the edit list cuts away, and those
// before the stream's first random-access point (which no decode can give
// right), are not frames, nor is a packet that the end of a cut-off file cuts
// short (a cut-off recording shows the frames it holds whole), nor one that a
// decoder refuses outright. A packet cut short that a decode from the start
// still shows a picture of, damaged, keeps its frame, without a picture,
// where whole frames are shown after it: they keep the numbers that decode
// gives them. Pure data and
// the rules over it; who decodes and checks lives in the video layer.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace decoder {

constexpr int64_t kNoTimestamp = std::numeric_limits<int64_t>::min();

// One packet of the video stream as the demuxer gave it.
struct PacketEntry {
    int64_t pts = kNoTimestamp;  // in the stream's time base
    int64_t dts = kNoTimestamp;
    int64_t pos = -1;            // byte position in the file, -1 when unknown
    int32_t size = 0;
    uint8_t flags = 0;
    uint8_t reserved[3] = {};  // so that every byte of an entry is defined: entries are stored and hashed whole

    static constexpr uint8_t kKey = 1;           // the container calls it a keyframe
    static constexpr uint8_t kDiscard = 2;       // the edit list cuts its picture away
    static constexpr uint8_t kRandomAccess = 4;  // a decode may begin here (what the bitstream says)
    static constexpr uint8_t kCutOff = 8;        // the file ends inside it: no frame, never decoded
    static constexpr uint8_t kRefused = 16;      // its bytes cannot hold what they claim: the decoder refuses it
    static constexpr uint8_t kShownCut = 32;     // cut off, yet what is left reaches the decoder, which shows it
    bool has(uint8_t f) const { return (flags & f) != 0; }
    bool operator==(const PacketEntry&) const = default;
};

class FrameIndex {
public:
    FrameIndex() = default;
    // Frames in presentation order by the packets' timestamps; none when the
    // timestamps cannot place every picture (a packet without one, or two
    // packets with the same).
    static std::optional<FrameIndex> byTimestamps(std::vector<PacketEntry> packets);
    // Frames in the order a decode from the start gave them: `shown` holds the
    // rank of each picture's packet, in the order the decoder handed them out.
    static FrameIndex byDecoding(std::vector<PacketEntry> packets, const std::vector<int32_t>& shown);

    const std::vector<PacketEntry>& packets() const { return packets_; }
    int32_t frameCount() const { return int32_t(sources_.size()); }
    // The packet (its rank in decoding order) whose picture frame n is.
    int32_t sourceOf(int32_t frame) const { return sources_[size_t(frame)]; }
    // The frame a packet's picture is; -1 for one that is no frame.
    int32_t frameOf(int32_t rank) const { return frameOfRank_[size_t(rank)]; }
    // False for the frame of a packet cut off in the middle of the stream's
    // pictures: it holds the place of the damaged picture a decode shows there.
    bool hasPicture(int32_t frame) const { return !packets_[size_t(sourceOf(frame))].has(PacketEntry::kCutOff); }
    // How many pictures a decoder holds back at most before showing one.
    int32_t reorderDepth() const { return reorderDepth_; }
    bool foundByDecoding() const { return byDecoding_; }

    // The random-access point a decode for `frame` starts from: the last
    // one at or before its packet whose picture is not shown after it.
    int32_t startFor(int32_t frame) const;
    // The random-access point before `start`; -1 when there is none.
    int32_t startBefore(int32_t start) const;
    // The first frame a decode begun at `start` gives right: the frames from
    // it on in presentation order, whose packets come at or after `start`.
    // Pictures shown before it are leading pictures of `start`.
    int32_t firstFrameFrom(int32_t start) const;
    // Whether a decode begun at `start` gives `frame` right.
    bool reaches(int32_t start, int32_t frame) const;
    bool randomAccess(int32_t rank) const { return packets_[size_t(rank)].has(PacketEntry::kRandomAccess); }
    // The random-access points, as ranks, ascending.
    const std::vector<int32_t>& starts() const { return starts_; }

    // Where frame n lies on the time line, in the stream's time base, from the first frame.
    int64_t presentationOffset(int32_t frame) const;

    bool operator==(const FrameIndex&) const = default;

private:
    std::vector<PacketEntry> packets_;
    std::vector<int32_t> sources_;
    std::vector<int32_t> frameOfRank_;
    std::vector<int32_t> starts_;
    std::vector<int32_t> shownRank_;  // each packet's place among all packets in presentation order
    int32_t reorderDepth_ = 0;
    bool byDecoding_ = false;

    void finish();
    bool reachesRank(int32_t start, int32_t rank) const;
};

}  // namespace decoder
