/*
 * Numbers the frames of a video stream from its packets and finds the random-access point a frame
 * is decoded from. Either factory sets packets_, the presentation order in sources_ and each
 * packet's place in shownRank_, then calls finish(), which drops the pictures that are no frames
 * from sources_ and derives the lookup tables. shownRank_ is not trimmed with it, so the queries
 * can still compare places with pictures that are no frames.
 */
#include "platform/decoder/placement/frame_index.h"

#include <algorithm>
#include <numeric>

namespace decoder {
namespace {

// For each packet, the packets decoded before it and shown after it: what a
// decoder must hold back when it has decoded that packet. The most of them is
// the stream's reorder depth.
int32_t reorderDepthOf(const std::vector<int32_t>& shownRank)
{
    const size_t n = shownRank.size();
    // A Fenwick tree: k & (~k + 1) is the lowest set bit of k, so each walk takes about log n
    // steps. Places count from 1, since a walk from index 0 would not move.
    std::vector<int32_t> tree(n + 1, 0);  // counts of shown places seen so far
    int32_t deepest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (shownRank[i] < 0) continue;
        const size_t place = size_t(shownRank[i]) + 1;
        int32_t atOrBefore = 0;
        for (size_t k = place; k > 0; k -= k & (~k + 1)) atOrBefore += tree[k];
        int32_t seen = 0;
        for (size_t k = n; k > 0; k -= k & (~k + 1)) seen += tree[k];
        // With shown places 0, 4, 2, 1, 3 in decoding order: when place 1 comes, three are seen
        // and one of them lies before it, so 2 are held back, the deepest here.
        deepest = std::max(deepest, seen - atOrBefore);
        for (size_t k = place; k <= n; k += k & (~k + 1)) ++tree[k];
    }
    return deepest;
}

}  // namespace

std::optional<FrameIndex> FrameIndex::byTimestamps(std::vector<PacketEntry> packets)
{
    const size_t n = packets.size();
    std::vector<int32_t> byPts(n);
    std::iota(byPts.begin(), byPts.end(), 0);
    for (const PacketEntry& p : packets)
        if (p.pts == kNoTimestamp) return std::nullopt;
    std::stable_sort(byPts.begin(), byPts.end(),
                     [&](int32_t a, int32_t b) { return packets[size_t(a)].pts < packets[size_t(b)].pts; });
    for (size_t i = 1; i < n; ++i)
        if (packets[size_t(byPts[i])].pts == packets[size_t(byPts[i - 1])].pts) return std::nullopt;

    FrameIndex index;
    index.packets_ = std::move(packets);
    index.shownRank_.assign(n, 0);
    // The inverse of byPts: timestamps 0, 3, 1, 2 give byPts {0, 2, 3, 1} and shownRank_ {0, 3, 1,
    // 2}.
    for (size_t i = 0; i < n; ++i) index.shownRank_[size_t(byPts[i])] = int32_t(i);
    index.sources_ = std::move(byPts);
    index.finish();
    return index;
}

FrameIndex FrameIndex::byDecoding(std::vector<PacketEntry> packets, const std::vector<int32_t>& shown)
{
    FrameIndex index;
    index.packets_ = std::move(packets);
    const size_t n = index.packets_.size();
    index.shownRank_.assign(n, -1);
    int32_t place = 0;
    for (int32_t rank : shown) {
        // A rank out of range or repeated uses up no place, so sources_ ascends by place without
        // gaps; a packet not listed keeps -1.
        if (rank < 0 || size_t(rank) >= n || index.shownRank_[size_t(rank)] >= 0) continue;
        index.shownRank_[size_t(rank)] = place++;
        index.sources_.push_back(rank);
    }
    index.byDecoding_ = true;
    index.finish();
    return index;
}

// From the packets in presentation order (sources_) to the frames: those the
// edit list keeps, from the first random-access point on.
void FrameIndex::finish()
{
    const int32_t n = int32_t(packets_.size());
    starts_.clear();
    for (int32_t r = 0; r < n; ++r)
        if (packets_[size_t(r)].has(PacketEntry::kRandomAccess) && !packets_[size_t(r)].has(PacketEntry::kCutOff) &&
            !packets_[size_t(r)].has(PacketEntry::kRefused))
            starts_.push_back(r);
    // Without any random-access point the decode from the start is all there is.
    if (starts_.empty() && n > 0) {
        // Marked in the packet too, so that randomAccess() agrees with starts_.
        packets_[0].flags |= PacketEntry::kRandomAccess;
        starts_.push_back(0);
    }
    const auto shown = [&](int32_t rank) {
        const PacketEntry& p = packets_[size_t(rank)];
        if (p.has(PacketEntry::kDiscard) || p.has(PacketEntry::kRefused) || !reachesRank(starts_.front(), rank))
            return false;
        return !p.has(PacketEntry::kCutOff) || p.has(PacketEntry::kShownCut);
    };
    const auto whole = [&](int32_t rank) { return shown(rank) && !packets_[size_t(rank)].has(PacketEntry::kCutOff); };
    // A damaged picture shown after every whole one is only the recording's
    // end; before one, its place is kept.
    const auto lastWhole = std::find_if(sources_.rbegin(), sources_.rend(), whole);
    // base() points just past the last whole picture, or at the beginning if there is none, which
    // leaves no frames. Of whole, cut but shown, whole, cut, the first three stay.
    const auto end = lastWhole.base();
    std::vector<int32_t> frames;
    frames.reserve(sources_.size());
    for (auto it = sources_.begin(); it != end; ++it)
        if (shown(*it)) frames.push_back(*it);
    sources_ = std::move(frames);
    frameOfRank_.assign(size_t(n), -1);
    for (size_t f = 0; f < sources_.size(); ++f) frameOfRank_[size_t(sources_[f])] = int32_t(f);
    if (!byDecoding_) reorderDepth_ = reorderDepthOf(shownRank_);
}

bool FrameIndex::reachesRank(int32_t start, int32_t rank) const
{
    if (rank < start) return false;
    const int32_t shownStart = shownRank_[size_t(start)], shown = shownRank_[size_t(rank)];
    // If either has no shown place, decoding order alone decides. A picture of rank 5 shown at
    // place 4 is not reached from a start of rank 4 shown at place 6.
    return shownStart < 0 || shown < 0 || shown >= shownStart;
}

bool FrameIndex::reaches(int32_t start, int32_t frame) const { return reachesRank(start, sourceOf(frame)); }

int32_t FrameIndex::startFor(int32_t frame) const
{
    const int32_t source = sourceOf(frame);
    // A frame's own packet may be its start. A leading picture moves on to an earlier one, at the
    // latest the first, which finish() made sure reaches every frame.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), source);
    while (it != starts_.begin()) {
        --it;
        if (reachesRank(*it, source)) return *it;
    }
    return starts_.front();
}

int32_t FrameIndex::startBefore(int32_t start) const
{
    auto it = std::lower_bound(starts_.begin(), starts_.end(), start);
    return it == starts_.begin() ? -1 : *(it - 1);
}

int32_t FrameIndex::firstFrameFrom(int32_t start) const
{
    const int32_t shownStart = shownRank_[size_t(start)];
    if (shownStart < 0) {
        const int32_t f = frameOf(start);
        return f >= 0 ? f : frameCount();
    }
    // finish() only removes entries, so sources_ is still sorted by shown place. If the start's
    // own picture is no frame, this gives the next frame, or frameCount() if none follows.
    auto it = std::lower_bound(sources_.begin(), sources_.end(), shownStart,
                               [&](int32_t rank, int32_t place) { return shownRank_[size_t(rank)] < place; });
    return int32_t(it - sources_.begin());
}

int64_t FrameIndex::presentationOffset(int32_t frame) const
{
    // Needs at least one frame.
    const int64_t first = packets_[size_t(sources_.front())].pts, own = packets_[size_t(sourceOf(frame))].pts;
    return first == kNoTimestamp || own == kNoTimestamp ? kNoTimestamp : own - first;
}

}  // namespace decoder
