#pragma once

// Decoding sessions over FFmpeg's decoders: where a decode starts, what it is
// fed, and where each picture that comes out belongs. Internal to the
// decoding core.

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/picture/picture_buffers.h"
#include "platform/decoder/placement/frame_placement.h"
#include "platform/decoder/placement/palette_timeline.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace decoder {

// What follows the BITMAPINFOHEADER in a stream's format: the codec's own data.
std::vector<uint8_t> codecData(const VideoTrack& track);

// The chunks of the video stream by rank, for the decoder and the readers of
// their headers alike.
class StreamChunks {
public:
    StreamChunks(const AviFile& file, const VideoTrack& track) : file_(file), track_(track) {}
    void attach(const FramePlacement& placement) { placement_ = &placement; }

    const ChunkRef& ofRank(int32_t rank) const { return track_.chunks[size_t(placement_->positionOfRank(rank))]; }
    // A chunk cut off by the end of the file, or larger than any frame we
    // would decode, is not read at all.
    static bool readable(const ChunkRef& c);
    bool readInto(int32_t rank, uint8_t* into) const;  // ofRank(rank).size bytes
    // At most `limit` bytes from the chunk's start; empty when unreadable.
    void read(int32_t rank, std::vector<uint8_t>& into, size_t limit = SIZE_MAX) const;

private:
    const AviFile& file_;
    const VideoTrack& track_;
    const FramePlacement* placement_ = nullptr;
};

// Gives the picture of a display slot, decoding from the keyframe the
// placement names and keeping the decoder warm between requests: requests in
// display order cost one chunk's decoding each. A picture is what a decode
// begun at its own keyframe gives, however it was reached: a session that has
// met damage (the decoder conceals it from what came before, and some
// decoders learn from it) hands over to a fresh decoder at the next keyframe.
// Not thread-safe.
//
// A paletted stream's decoder is given the palette in force at each chunk it
// decodes, with the first chunk of every session and with each chunk after a
// change, as FFmpeg's demuxer gives it: the palette comes out on the picture.
class PictureDecoder {
public:
    // Throws NoVideoError when the decoder cannot be opened. `palettes`: the
    // stream's palettes, null for a stream without one; used by the decoder only.
    PictureDecoder(const VideoTrack& track, const AVCodec* codec, int threads, FramePlacement& placement,
                   const StreamChunks& chunks, PaletteTimeline* palettes);

    // The picture shown at `slot`, which the chunk of rank `source` gives;
    // null when it cannot be had.
    FramePtr picture(int32_t slot, int32_t source);

    uint64_t chunksSent() const { return chunksSent_; }
    size_t picturesHeld() const { return session_.ahead.size(); }
    bool intraOnly() const { return intraOnly_; }

private:
    struct Session {
        bool live = false;
        int32_t start = 0;       // the keyframe it began at
        int32_t feed = 0;        // the next rank to send
        bool draining = false;   // the end of the stream was sent
        bool drained = false;    // everything it will give has come out
        bool letGo = false;      // a picture that came out early found no room in `ahead`
        std::optional<size_t> palette;  // the changes in the palette the decoder was given last
        int32_t passed = -1;     // the last slot handed out or given up
        bool damaged = false;    // it met a chunk the decoder could not take whole
        std::map<int32_t, FramePtr> ahead;  // pictures out before they were asked for, by slot
    };

    enum class Taken { Asked, AskedButForeign, Other };

    void open();
    void sendPalette(int32_t rank);
    void prime();
    bool canContinue(int32_t slot, int32_t source);
    void startAt(int32_t key);
    bool send(int32_t rank);
    void noteDamage();
    bool isOwn(int32_t source) { return placement_.sessionStart(source) == session_.start; }
    FramePtr decodeUntil(int32_t slot, int32_t source);
    Taken take(FramePtr& picture, int32_t slot);
    bool feed(int32_t source);
    FramePtr decodeAlone(int32_t source);

    FramePlacement& placement_;
    const StreamChunks& chunks_;
    const VideoTrack& track_;
    const AVCodec* codecType_;
    int threads_;
    std::unique_ptr<PictureBuffers> buffers_;  // the decoder's pictures: freed after it
    CodecContextPtr codec_;
    bool dirty_ = false;  // the decoder met damage since it was opened: an intra-only one is opened afresh
    bool fresh_ = false;  // opened and primed, and sent nothing since
    FramePtr frame_{av_frame_alloc()};
    PacketPtr packet_{av_packet_alloc()};
    PaletteTimeline* palettes_;
    bool intraOnly_ = false;
    int32_t feedSlack_ = 0;
    Session session_;
    uint64_t chunksSent_ = 0;
};

}  // namespace decoder
