#include "platform/decoder/placement/frame_placement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace decoder {
namespace {

// Decoded stretches whose headers are kept: the one being decoded, the one
// before it (for leading pictures), and a few that a user jumps between.
constexpr size_t kGopsKept = 4;
constexpr int32_t kWindow = FramePlacement::kReorderWindow;

// The most common step between sorted, distinct values: one frame's worth of
// picture order count or of VOP time.
int64_t usualStep(const std::vector<int64_t>& sorted)
{
    std::map<int64_t, int> counts;
    for (size_t i = 1; i < sorted.size(); ++i) ++counts[sorted[i] - sorted[i - 1]];
    int64_t step = 0;
    int best = 0;
    for (const auto& [d, n] : counts)
        if (n > best) step = d, best = n;
    return step;
}

}  // namespace

FramePlacement::FramePlacement(const std::vector<ChunkRef>& chunks, int32_t frameCount, Keyframes keyframes,
                               std::unique_ptr<OrderReader> order)
    : frameCount_(frameCount), chunkCount_(int32_t(std::min<size_t>(chunks.size(), INT32_MAX))),
      order_(keyframes == Keyframes::EveryFrame ? nullptr : std::move(order))
{
    for (int32_t pos = 0; pos < chunkCount_; ++pos) {
        const ChunkRef& c = chunks[size_t(pos)];
        if (c.size == 0) continue;  // a dropped frame: it shows the picture before it
        int32_t rank = pictures();
        if (rank == 0 || keyframes == Keyframes::EveryFrame || (keyframes == Keyframes::FromIndex && c.keyframe))
            keyRanks_.push_back(rank);
        positionOfRank_.push_back(pos);
    }
}

FramePlacement::~FramePlacement() = default;

// --- frames -------------------------------------------------------------

std::optional<FramePlacement::Frame> FramePlacement::frameAt(int32_t position)
{
    if (position < 0 || position >= frameCount_ || position >= chunkCount_ || positionOfRank_.empty())
        return std::nullopt;
    // A zero-length entry shows the picture before it; one with none before
    // it, the first picture, as a player does.
    auto it = std::upper_bound(positionOfRank_.begin(), positionOfRank_.end(), position);
    int32_t slot = std::max<int32_t>(0, int32_t(it - positionOfRank_.begin()) - 1);
    int32_t source = sourceOf(slot);
    // A not-coded picture stands for the one shown before it.
    for (int i = 0; order_ && slot > 0 && i < kWindow; ++i) {
        if (facts(gopOf(source), source).kind != PictureKind::NotCoded) break;
        source = sourceOf(--slot);
    }
    return Frame{slot, source};
}

int32_t FramePlacement::sourceOf(int32_t slot)
{
    if (!order_) return slot;
    // A group of pictures between two keyframes fills exactly its own slots.
    Gop& g = gopOf(slot);
    for (int32_t d = 0; d <= kWindow + 1; ++d) {
        for (int32_t r : {slot - d, slot + d}) {
            if (r >= g.first && r < g.end && slotOf(g, r) == slot) return r;
            if (d == 0) break;
        }
    }
    return slot;
}

// --- sessions -----------------------------------------------------------

int32_t FramePlacement::sessionStart(int32_t rank)
{
    int32_t key = startAtOrBefore(rank);
    // A leading picture refers to the group of pictures before its keyframe.
    if (key > 0 && isLeading(key, rank)) key = startAtOrBefore(key - 1);
    return key;
}

std::optional<int32_t> FramePlacement::slotIn(int32_t start, int32_t rank)
{
    if (!order_) return rank;
    if (rank < start || isLeading(start, rank)) return std::nullopt;
    return slotOf(gopOf(rank), rank);
}

bool FramePlacement::missing(int32_t rank)
{
    return order_ && facts(gopOf(rank), rank).kind == PictureKind::Missing;
}

std::vector<int32_t> FramePlacement::leadingPictures(int32_t key)
{
    std::vector<int32_t> out;
    for (int32_t r = key + 1; order_ && r <= key + kWindow && r < pictures(); ++r)
        if (isLeading(key, r)) out.push_back(r);
    return out;
}

bool FramePlacement::isLeading(int32_t key, int32_t rank)
{
    if (!order_ || rank <= key) return false;
    Gop& g = gopOf(key);
    if (g.first != key || rank >= g.end) return false;
    return slotOf(g, rank) < slotOf(g, key);
}

// --- keyframes ----------------------------------------------------------

PictureKind FramePlacement::kindAlone(int32_t rank)
{
    if (kinds_.empty()) kinds_.assign(positionOfRank_.size(), 0);
    uint8_t& k = kinds_[size_t(rank)];
    if (k == 0) k = uint8_t(uint8_t(order_->kindOf(rank)) + 1);
    return PictureKind(k - 1);
}

// Display order never crosses a keyframe of the index, damaged or not, as long
// as its chunk is not plainly something else (muxers that mark every chunk).
bool FramePlacement::isBoundary(int32_t key)
{
    if (key == 0 || !order_) return true;
    PictureKind k = kindAlone(key);
    return k == PictureKind::Intra || k == PictureKind::Missing;
}

// A decode starts at an intact keyframe, or at the start of the stream.
bool FramePlacement::isStart(int32_t key) { return key == 0 || !order_ || kindAlone(key) == PictureKind::Intra; }

int32_t FramePlacement::keyAtOrBefore(int32_t rank) const
{
    auto it = std::upper_bound(keyRanks_.begin(), keyRanks_.end(), rank);
    return it == keyRanks_.begin() ? 0 : *(it - 1);
}

int32_t FramePlacement::boundaryAtOrBefore(int32_t rank)
{
    for (auto it = std::upper_bound(keyRanks_.begin(), keyRanks_.end(), rank); it != keyRanks_.begin();)
        if (isBoundary(*--it)) return *it;
    return 0;
}

int32_t FramePlacement::boundaryAfter(int32_t rank)
{
    for (auto it = std::upper_bound(keyRanks_.begin(), keyRanks_.end(), rank); it != keyRanks_.end(); ++it)
        if (isBoundary(*it)) return *it;
    return pictures();
}

int32_t FramePlacement::startAtOrBefore(int32_t rank)
{
    for (auto it = std::upper_bound(keyRanks_.begin(), keyRanks_.end(), rank); it != keyRanks_.begin();)
        if (isStart(*--it)) return *it;
    return 0;
}

// --- the headers of a group of pictures ---------------------------------

FramePlacement::Gop& FramePlacement::gopOf(int32_t rank)
{
    int32_t first = boundaryAtOrBefore(rank);
    for (auto it = gops_.begin(); it != gops_.end(); ++it) {
        if (it->first != first) continue;
        gops_.splice(gops_.begin(), gops_, it);
        return gops_.front();
    }
    Gop g;
    g.first = first;
    g.end = boundaryAfter(first);
    gops_.push_front(std::move(g));
    if (gops_.size() > kGopsKept) gops_.pop_back();
    return gops_.front();
}

void FramePlacement::readFacts(Gop& g, int32_t upTo)
{
    upTo = std::min(upTo, g.end);
    int32_t have = g.first + int32_t(g.facts.size());
    if (have >= upTo) return;
    // Keys are consistent within one pass only: carry on with the pass that
    // read this group so far, or read it again from its keyframe.
    if (passFirst_ != g.first || passNext_ != have) {
        order_->startPass(g.first);
        passFirst_ = passNext_ = g.first;
    }
    for (; passNext_ < upTo; ++passNext_) {
        PictureFacts f = order_->next();
        size_t i = size_t(passNext_ - g.first);
        if (i < g.facts.size()) g.facts[i] = f;
        else g.facts.push_back(f);
    }
}

const PictureFacts& FramePlacement::facts(Gop& g, int32_t rank)
{
    readFacts(g, rank + 1);
    return g.facts[size_t(rank - g.first)];
}

std::optional<int64_t> FramePlacement::orderOf(Gop& g, int32_t rank)
{
    const PictureFacts& f = facts(g, rank);
    if (f.kind != PictureKind::Missing) return f.order;
    size_t i = size_t(rank - g.first);
    if (i >= g.guess.size() || !g.guess[i]) guessOrders(g, std::max(g.first, rank - kWindow), std::min(g.end, rank + kWindow + 1));
    return i < g.guess.size() ? g.guess[i] : std::nullopt;
}

// The orders of the pictures of ranks [from, to) that are not missing,
// sorted, each once.
std::vector<int64_t> FramePlacement::knownOrders(Gop& g, int32_t from, int32_t to)
{
    std::vector<int64_t> known;
    for (int32_t r = from; r < to; ++r) {
        const PictureFacts& f = g.facts[size_t(r - g.first)];
        if (f.kind != PictureKind::Missing && f.order) known.push_back(*f.order);
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    return known;
}

// A damaged chunk's place in display order, from the gaps its neighbours
// leave: their orders advance by one frame's step, except where a picture is
// missing. Missing chunks take the gaps nearest to where they stand in
// decoding order. A gap at either end is only a guess (nothing shows it is
// there), so it is taken when no gap between pictures is left, and only where
// the window reaches that end of the group. An order that a picture just
// outside the window holds is no gap (an anchor decoded before the window is
// shown among the pictures in it).
void FramePlacement::guessOrders(Gop& g, int32_t from, int32_t to)
{
    const int32_t before = std::max(g.first, from - kWindow), after = std::min(g.end, to + kWindow);
    readFacts(g, after);
    std::vector<int32_t> missing;
    for (int32_t r = from; r < to; ++r)
        if (g.facts[size_t(r - g.first)].kind == PictureKind::Missing) missing.push_back(r);
    const std::vector<int64_t> known = knownOrders(g, from, to);
    std::vector<int64_t> outside = knownOrders(g, before, from), later = knownOrders(g, to, after);
    outside.insert(outside.end(), later.begin(), later.end());
    std::sort(outside.begin(), outside.end());
    if (g.guess.size() < size_t(to - g.first)) g.guess.resize(size_t(to - g.first));
    int64_t step = usualStep(known);
    if (known.size() < 2 || step <= 0) return;

    struct Gap {
        int64_t order;
        double index;  // where it stands among the known pictures
        bool atEnd;
        bool used = false;
    };
    std::vector<Gap> gaps;
    auto addGap = [&](int64_t order, double index, bool atEnd) {
        if (!std::binary_search(outside.begin(), outside.end(), order)) gaps.push_back({order, index, atEnd});
    };
    if (from == g.first) addGap(known.front() - step, -1, true);
    for (size_t i = 1; i < known.size(); ++i) {
        int64_t n = std::llround(double(known[i] - known[i - 1]) / double(step)) - 1;
        for (int64_t k = 1; k <= n && k <= kWindow; ++k) addGap(known[i - 1] + k * step, double(i), false);
    }
    if (to == g.end) addGap(known.back() + step, double(known.size()), true);

    for (size_t m = 0; m < missing.size(); ++m) {
        double at = double(missing[m] - from) - double(m);  // its place among the known ones
        Gap* best = nullptr;
        for (Gap& gap : gaps) {
            if (gap.used) continue;
            if (!best || (best->atEnd && !gap.atEnd) ||
                (best->atEnd == gap.atEnd && std::abs(gap.index - at) < std::abs(best->index - at)))
                best = &gap;
        }
        if (!best) break;
        best->used = true;
        g.guess[size_t(missing[m] - g.first)] = best->order;
    }
}

// --- display slots ------------------------------------------------------

int32_t FramePlacement::slotOf(Gop& g, int32_t rank)
{
    size_t i = size_t(rank - g.first);
    if (g.slot.size() <= i) g.slot.resize(i + 1, -1);
    if (g.slot[i] < 0) {
        int32_t s = order_->displayOrder() == DisplayOrder::ByAnchors ? slotByAnchors(g, rank) : slotByOrder(g, rank);
        g.slot[i] = std::clamp(s, g.first, g.end - 1);
    }
    return g.slot[i];
}

// A damaged chunk counts as a B-picture when its place lies before the anchor
// decoded before it; otherwise as an anchor.
bool FramePlacement::isAnchor(Gop& g, int32_t rank)
{
    PictureKind k = facts(g, rank).kind;
    if (k != PictureKind::Missing) return k != PictureKind::Bidirectional;
    std::optional<int64_t> guess = orderOf(g, rank);
    if (!guess) return true;
    for (int32_t r = rank - 1; r >= g.first && r >= rank - kWindow; --r) {
        const PictureFacts& f = facts(g, r);
        if (f.kind == PictureKind::Missing || f.kind == PictureKind::Bidirectional) continue;
        return !f.order || *guess > *f.order;
    }
    return true;
}

// MPEG's own rule: a B-picture is shown as soon as it is decoded, an anchor
// when the next anchor arrives.
int32_t FramePlacement::slotByAnchors(Gop& g, int32_t rank)
{
    if (!isAnchor(g, rank)) return rank > g.first ? rank - 1 : rank;
    int32_t limit = std::min(g.end, rank + kWindow + 1);
    for (int32_t r = rank + 1; r < limit; ++r)
        if (isAnchor(g, r)) return r - 1;
    return limit - 1;
}

// By order value: as many slots before its decoding position as pictures
// decoded before it are shown after it, and the other way round.
int32_t FramePlacement::slotByOrder(Gop& g, int32_t rank)
{
    std::optional<int64_t> own = orderOf(g, rank);
    if (!own) return rank;
    int32_t slot = rank;
    for (int32_t r = rank + 1; r < g.end && r <= rank + kWindow; ++r) {
        std::optional<int64_t> o = orderOf(g, r);
        if (o && *o < *own) ++slot;
    }
    for (int32_t r = std::max(g.first, rank - kWindow); r < rank; ++r) {
        std::optional<int64_t> o = orderOf(g, r);
        if (o && *o > *own) --slot;
    }
    return slot;
}

size_t FramePlacement::footprint() const
{
    size_t bytes = positionOfRank_.size() * 4 + keyRanks_.size() * 4 + kinds_.size();
    for (const Gop& g : gops_)
        bytes += g.facts.size() * sizeof(PictureFacts) + g.guess.size() * sizeof(g.guess[0]) + g.slot.size() * 4;
    return bytes;
}

}  // namespace decoder
