#include "platform/decoder/placement/mpeg4_order.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace decoder {
namespace {

// Start code values of MPEG-4 Visual streams (ISO/IEC 14496-2).
constexpr uint8_t kVolFirst = 0x20, kVolLast = 0x2f;
constexpr uint8_t kSequenceStart = 0xb0;
constexpr uint8_t kUserData = 0xb2;
constexpr uint8_t kGroupOfVop = 0xb3;
constexpr uint8_t kVop = 0xb6;
constexpr int kTypeI = 0, kTypeB = 2;
constexpr int kGrayscaleShape = 3;
constexpr int kExtendedAspect = 15;
// Seconds a VOP may claim since the anchor before it: more is damage.
constexpr int kMostSecondsElapsed = 60;
// User data longer than this is no encoder's signature.
constexpr size_t kMostSignatureBytes = 256;
// The decoder keeps a packed VOP only when the chunk has more than this many
// bytes past the VOP it decoded: a placeholder is shorter.
constexpr size_t kPackedRemainder = 7;

bool holdsVop(const uint8_t* d, size_t n)
{
    for (size_t i = findStartCode(d, n, 0); i != kNoStartCode && i + 3 < n; i = findStartCode(d, n, i + 3))
        if (d[i + 3] == kVop) return true;
    return false;
}

// Bits, most significant first; reads past the end as zeros.
class Bits {
public:
    Bits(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    uint32_t get(int count)
    {
        uint32_t v = 0;
        while (count-- > 0) v = v << 1 | bit();
        return v;
    }
    uint32_t bit()
    {
        if (pos_ >= bits_) return 0;
        uint32_t b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
        ++pos_;
        return b;
    }
    bool past() const { return pos_ >= bits_; }

private:
    const uint8_t* data_;
    size_t bits_, pos_ = 0;
};

// Reads a video object layer header up to its time resolution (6.2.3).
void readVol(Bits b, int64_t& resolution, int& incrementBits)
{
    b.get(1);  // random_accessible_vol
    b.get(8);  // video_object_type_indication
    uint32_t verid = 1;
    if (b.get(1)) {  // is_object_layer_identifier
        verid = b.get(4);
        b.get(3);    // priority
    }
    if (b.get(4) == kExtendedAspect) b.get(16);  // par_width, par_height
    if (b.get(1)) {                              // vol_control_parameters
        b.get(3);                                // chroma_format, low_delay
        if (b.get(1)) {                          // vbv_parameters: 79 bits with their markers
            for (int width : {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1}) b.get(width);
        }
    }
    if (b.get(2) == kGrayscaleShape && verid != 1) b.get(4);
    b.get(1);  // marker
    uint32_t ticks = b.get(16);
    if (b.past() || ticks == 0) return;
    resolution = ticks;
    incrementBits = std::max(1, int(std::bit_width(ticks - 1)));
}

VopHeader readVop(const uint8_t* data, size_t size, size_t offset, int incrementBits)
{
    Bits b(data + offset + 4, size - offset - 4);
    VopHeader v;
    v.offset = offset;
    v.type = int(b.get(2));
    while (b.bit() && !b.past() && v.secondsElapsed < kMostSecondsElapsed) ++v.secondsElapsed;
    if (incrementBits == 0) return v;  // no VOL seen: the time cannot be read
    b.get(1);                          // marker
    v.increment = b.get(incrementBits);
    b.get(1);                          // marker
    v.coded = b.bit() != 0;
    return v;
}

// DivX 5 and Xvid say "DivX503b1393p" (or "DivX501Build413p") in user data
// when B-frames are packed; FFmpeg's decoder goes by the same words.
std::optional<bool> packedByUserData(const uint8_t* text, size_t size)
{
    std::string s(reinterpret_cast<const char*>(text), std::min(size, kMostSignatureBytes));
    int version = 0, build = 0;
    char last = 0;
    int found = std::sscanf(s.c_str(), "DivX%dBuild%d%c", &version, &build, &last);
    if (found < 2) found = std::sscanf(s.c_str(), "DivX%db%d%c", &version, &build, &last);
    if (found < 2) return std::nullopt;
    return found == 3 && last == 'p';
}

// Whole seconds to add to `time` so that it is no longer before `floor`.
int64_t secondsToReach(int64_t time, int64_t floor, int64_t ticks) { return (floor - time + ticks - 1) / ticks; }

size_t nextStartCode(const uint8_t* d, size_t n, size_t from)
{
    size_t next = findStartCode(d, n, from);
    return next == kNoStartCode ? n : next;
}

}  // namespace

Mpeg4Order::Mpeg4Order(std::vector<uint8_t> extradata, ChunkData read)
    : extradata_(std::move(extradata)), read_(std::move(read))
{
}

// What holds for the whole stream is said once, in the codec's extra data or
// in front of the first VOP.
Mpeg4Order::Stream& Mpeg4Order::stream()
{
    if (!stream_) {
        stream_.emplace();
        scanHeaders(extradata_.data(), extradata_.size(), *stream_, nullptr, nullptr);
        read_(0, data_);
        scanHeaders(data_.data(), data_.size(), *stream_, nullptr, nullptr);
    }
    return *stream_;
}

// Goes through the start codes of one chunk up to its first VOP: stream
// headers update `s`, a GOV sets the pass's seconds, the VOP is listed.
void Mpeg4Order::scanHeaders(const uint8_t* d, size_t n, Stream& s, Pass* pass, std::vector<VopHeader>* vops)
{
    for (size_t i = findStartCode(d, n, 0); i != kNoStartCode && i + 4 < n; i = findStartCode(d, n, i + 3)) {
        uint8_t code = d[i + 3];
        if (code >= kVolFirst && code <= kVolLast) {
            readVol(Bits(d + i + 4, n - i - 4), s.resolution, s.timeIncrementBits);
        } else if (code == kUserData) {
            if (auto packed = packedByUserData(d + i + 4, nextStartCode(d, n, i + 4) - i - 4)) s.packed = *packed;
        } else if (code == kGroupOfVop && pass) {
            Bits b(d + i + 4, n - i - 4);
            int64_t hours = b.get(5), minutes = b.get(6);
            b.get(1);  // marker
            pass->timeBase = b.get(6) + 60 * (minutes + 60 * hours);
        } else if (code == kVop) {
            // The chunk's own picture; stream headers come before it. What a
            // packed chunk holds after it is looked for on its own.
            if (vops) vops->push_back(readVop(d, n, i, s.timeIncrementBits));
            return;
        }
    }
}

void Mpeg4Order::startPass(int32_t rank)
{
    stream();
    pass_ = Pass{};
    pass_.next = rank;
}

PictureFacts Mpeg4Order::next()
{
    Stream& s = stream();
    read_(pass_.next++, data_);
    const uint8_t* d = data_.data();
    const size_t n = data_.size();
    // A packed decoder shows the VOP it kept, whatever this chunk holds, and
    // then looks for the next one to keep from the chunk's start.
    size_t first = findStartCode(d, n, 0);
    if (pass_.kept && first != kNoStartCode && first + 3 < n && d[first + 3] == kSequenceStart) pass_.kept.reset();
    size_t searchFrom = 0;
    PictureFacts out;
    const bool lostBefore = std::exchange(pass_.lost, s.packed && !holdsVop(d, n));
    if (s.packed && pass_.kept) {
        VopHeader kept = *pass_.kept;
        pass_.kept.reset();
        out = take(kept);
    } else {
        std::vector<VopHeader> vops;
        scanHeaders(d, n, s, &pass_, &vops);
        if (vops.empty()) {
            pass_.lostSinceAnchor = true;
            return out;
        }
        // The placeholder of a B-VOP that a lost chunk held: the decoder has
        // nothing kept to show and repeats its last anchor, a picture of later.
        if (s.packed && lostBefore && !vops.front().coded) return out;
        out = take(vops.front());
        searchFrom = nextStartCode(d, n, vops.front().offset + 4);
    }
    if (!s.packed || n <= searchFrom + kPackedRemainder) return out;
    for (size_t i = findStartCode(d, n, searchFrom); i != kNoStartCode && i + 4 < n; i = findStartCode(d, n, i + 3)) {
        if (d[i + 3] != kVop) continue;
        int type = d[i + 4] >> 6;
        if (type == kTypeI || type == kTypeB) pass_.kept = readVop(d, n, i, s.timeIncrementBits);
        break;
    }
    return out;
}

PictureKind Mpeg4Order::kindOf(int32_t rank)
{
    Stream& s = stream();
    read_(rank, data_);
    std::vector<VopHeader> vops;
    scanHeaders(data_.data(), data_.size(), s, nullptr, &vops);
    return vops.empty() ? PictureKind::Missing : kindOfVop(vops.front());
}

PictureKind Mpeg4Order::kindOfVop(const VopHeader& vop)
{
    if (!vop.coded) return PictureKind::NotCoded;
    if (vop.type == kTypeI) return PictureKind::Intra;
    return vop.type == kTypeB ? PictureKind::Bidirectional : PictureKind::Forward;
}

PictureFacts Mpeg4Order::take(const VopHeader& vop)
{
    PictureFacts f;
    f.kind = kindOfVop(vop);
    int64_t time = timeOf(vop);
    if (stream().resolution > 0) f.order = time;
    return f;
}

// The VOP's display time in ticks, counted as the decoder counts it: an
// anchor's seconds from the anchor before it, a B-VOP's from the anchor
// before that one. A chunk lost on the way may take a second's step with it,
// so an anchor never goes back in time and a B-VOP never before the earlier
// of its two anchors. After a chunk lost since the last anchor, a B-VOP's
// seconds count from the last anchor where the lost chunk was the next one:
// of the two readings, a second apart, the one nearer the last anchor holds,
// as a B-VOP is shown a few frames from its anchors.
int64_t Mpeg4Order::timeOf(const VopHeader& vop)
{
    const int64_t ticks = std::max<int64_t>(stream().resolution, 1);
    if (vop.type == kTypeB) {
        int64_t t = (pass_.lastTimeBase + vop.secondsElapsed) * ticks + vop.increment;
        if (pass_.lostSinceAnchor && pass_.lastAnchor) {
            const int64_t afterLost = (pass_.timeBase + vop.secondsElapsed) * ticks + vop.increment;
            if (std::abs(afterLost - *pass_.lastAnchor) < std::abs(t - *pass_.lastAnchor)) t = afterLost;
        }
        if (pass_.anchorBefore && t < *pass_.anchorBefore) t += secondsToReach(t, *pass_.anchorBefore, ticks) * ticks;
        return t;
    }
    pass_.lostSinceAnchor = false;
    pass_.lastTimeBase = pass_.timeBase;
    pass_.timeBase += vop.secondsElapsed;
    int64_t t = pass_.timeBase * ticks + vop.increment;
    if (pass_.lastAnchor && t < *pass_.lastAnchor) {
        int64_t seconds = secondsToReach(t, *pass_.lastAnchor, ticks);
        pass_.timeBase += seconds;
        t += seconds * ticks;
    }
    pass_.anchorBefore = pass_.lastAnchor;
    pass_.lastAnchor = t;
    return t;
}

}  // namespace decoder
