#pragma once

// The packets of a file's video stream by rank, read through a demuxer of its
// own: a jump seeks the demuxer near the packet and reads on, and every packet
// read is named by comparing it with the index (position, timestamp, size),
// so that where a seek lands is known rather than trusted. A landing that
// cannot be named, or that lies past the packet, reads from the start of the
// file instead. Internal to the decoding core; not thread-safe.

#include "platform/decoder/container/format_file.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace decoder {

class PacketFeed {
public:
    explicit PacketFeed(const FormatFile& file);
    ~PacketFeed();

    // The next packet read is the one of `rank`; false when it cannot be had.
    bool goTo(int32_t rank);
    // The packet of rank position(), which moves on by one; false at the end of
    // the stream, or where the file no longer gives the packet the index lists
    // (the feed then stops until the next goTo).
    bool next(AVPacket* into);
    int32_t position() const { return next_; }
    // Packets read (and named) to get where goTo was told to: what jumps cost.
    uint64_t packetsRead() const { return packetsRead_; }

private:
    const FormatFile& file_;
    const FrameIndex& index_;
    std::unique_ptr<Demuxer> demuxer_;
    PacketPtr packet_;
    bool seekByBytes_ = false;
    bool byPosition_ = true;  // packets are named by position, else by timestamps
    std::unordered_multimap<int64_t, int32_t> ranks_;  // by position or pts; made at the first jump
    int32_t next_ = 0;
    bool ok_ = false;
    bool pending_ = false;  // packet_ holds the packet of next_, read by a seek
    uint64_t packetsRead_ = 0;

    bool matches(const AVPacket* p, int32_t rank) const;
    int32_t name(const AVPacket* p);
    bool seekNear(int32_t rank);
    bool readOnTo(int32_t rank, int32_t from);
    bool restart();
};

}  // namespace decoder
