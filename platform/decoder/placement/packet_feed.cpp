#include "platform/decoder/placement/packet_feed.h"

#include <algorithm>

namespace decoder {
namespace {

// A jump this short reads on rather than seeks.
constexpr int32_t kReadOnRatherThanSeek = 48;
// After a seek, how many packets may go by unnamed before the seek counts as lost.
constexpr int kMostUnnamedAfterSeek = 256;

int64_t orNone(int64_t t) { return t == AV_NOPTS_VALUE ? kNoTimestamp : t; }

}  // namespace

PacketFeed::PacketFeed(const FormatFile& file)
    : file_(file), index_(file.index()), demuxer_(file.openDemuxer(file.video())), packet_(av_packet_alloc())
{
    if (!packet_) throw std::bad_alloc();
    seekByBytes_ = file.containerName() == "MPEG-TS" || file.containerName() == "MPEG-PS";
    for (const PacketEntry& p : index_.packets()) byPosition_ = byPosition_ && p.pos >= 0;
    ok_ = true;
}

PacketFeed::~PacketFeed() = default;

bool PacketFeed::matches(const AVPacket* p, int32_t rank) const
{
    if (rank < 0 || size_t(rank) >= index_.packets().size()) return false;
    // Not by the decoding timestamp: libavformat works out some of them from
    // what it learnt of the stream, which a demuxer that only reads packets
    // has not learnt.
    const PacketEntry& e = index_.packets()[size_t(rank)];
    return e.pts == orNone(p->pts) && e.size == p->size && (e.pos < 0 || e.pos == p->pos);
}

// The rank of a packet read after a seek; -1 when the index lists none like it.
int32_t PacketFeed::name(const AVPacket* p)
{
    if (ranks_.empty()) {
        const auto& packets = index_.packets();
        ranks_.reserve(packets.size());
        for (size_t r = 0; r < packets.size(); ++r)
            ranks_.emplace(byPosition_ ? packets[r].pos : packets[r].pts, int32_t(r));
    }
    const auto [from, to] = ranks_.equal_range(byPosition_ ? p->pos : orNone(p->pts));
    int32_t found = -1;
    for (auto it = from; it != to; ++it)
        if (matches(p, it->second) && (found < 0 || it->second < found)) found = it->second;
    return found;
}

bool PacketFeed::goTo(int32_t rank)
{
    if (rank < 0 || size_t(rank) >= index_.packets().size()) return false;
    if (ok_ && rank >= next_ && rank - next_ <= kReadOnRatherThanSeek && readOnTo(rank, next_)) return true;
    if (rank > 0 && seekNear(rank)) return true;
    return restart() && readOnTo(rank, 0);
}

// Reads packets from rank `from` on, as the demuxer gives them, up to `rank`.
bool PacketFeed::readOnTo(int32_t rank, int32_t from)
{
    next_ = from;
    if (pending_ && next_ < rank) {
        pending_ = false;
        ++next_;
    }
    while (next_ < rank) {
        if (!demuxer_->next(packet_.get()) || !matches(packet_.get(), next_)) return ok_ = false;
        ++next_;
        ++packetsRead_;
    }
    return ok_ = true;
}

bool PacketFeed::seekNear(int32_t rank)
{
    // Seek to a little before the packet and read on to it: the demuxer may
    // land on the packet, before it, or on something it cannot name.
    const PacketEntry& target = index_.packets()[size_t(rank)];
    const PacketEntry& before = index_.packets()[size_t(std::max(0, rank - 1))];
    bool sought = false;
    if (seekByBytes_ && before.pos >= 0) sought = demuxer_->seekByte(std::min(before.pos, target.pos));
    else if (file_.containerName() == "Matroska" || file_.containerName() == "WebM")
        sought = target.pts != kNoTimestamp && demuxer_->seekTimestamp(target.pts);
    else
        sought = target.dts != kNoTimestamp && demuxer_->seekTimestamp(target.dts);
    if (!sought) return false;
    for (int unnamed = 0; unnamed < kMostUnnamedAfterSeek;) {
        if (!demuxer_->next(packet_.get())) return ok_ = false;
        ++packetsRead_;
        const int32_t at = name(packet_.get());
        if (at < 0) {
            ++unnamed;
            continue;
        }
        if (at > rank) return ok_ = false;
        if (at == rank) {
            // The packet is read already: it is handed out by the next call.
            next_ = rank;
            pending_ = true;
            return ok_ = true;
        }
        return readOnTo(rank, at + 1);
    }
    return ok_ = false;
}

bool PacketFeed::restart()
{
    demuxer_ = file_.openDemuxer(file_.video());
    next_ = 0;
    pending_ = false;
    return ok_ = true;
}

bool PacketFeed::next(AVPacket* into)
{
    if (!ok_) return false;
    if (pending_) {
        pending_ = false;
        av_packet_unref(into);
        av_packet_move_ref(into, packet_.get());
    } else if (!demuxer_->next(into) || !matches(into, next_)) {
        return ok_ = false;
    }
    ++next_;
    return true;
}

}  // namespace decoder
