#pragma once

// Display order of MPEG-4 Visual streams (DivX, Xvid, FFmpeg's and MEncoder's
// mpeg4), read from their VOL, GOV and VOP headers. Internal to the decoding core.

#include "platform/decoder/placement/frame_placement.h"
#include "platform/decoder/placement/start_codes.h"

#include <optional>

namespace decoder {

// What holds for a whole MPEG-4 stream, from its VOL and user data.
struct Mpeg4Stream {
    int timeIncrementBits = 0;
    int64_t resolution = 0;  // VOP time ticks per second
    bool packed = false;
};

// The parts of one VOP header that decide where its picture is shown.
struct VopHeader {
    size_t offset = 0;        // of its start code in the chunk
    int type = 0;             // 0 I, 1 P, 2 B, 3 S
    int secondsElapsed = 0;   // modulo_time_base
    int64_t increment = 0;    // vop_time_increment
    bool coded = true;
};

// Pictures in display order by MPEG's anchor rule, as FFmpeg's decoder shows
// them; VOP times place damaged chunks. With packed B-frames (DivX 5, Xvid) a
// chunk's picture is what the decoder takes from it: a B-VOP kept from the
// chunk before it, where there is one.
class Mpeg4Order : public OrderReader {
public:
    Mpeg4Order(std::vector<uint8_t> extradata, ChunkData read);

    DisplayOrder displayOrder() const override { return DisplayOrder::ByAnchors; }
    void startPass(int32_t rank) override;
    PictureFacts next() override;
    PictureKind kindOf(int32_t rank) override;

private:
    using Stream = Mpeg4Stream;
    // The decoder's count of time along one pass.
    struct Pass {
        int32_t next = 0;
        int64_t timeBase = 0, lastTimeBase = 0;  // seconds, as the decoder counts them
        std::optional<int64_t> lastAnchor, anchorBefore;
        std::optional<VopHeader> kept;  // a packed B-VOP waiting for the next chunk
        bool lost = false;              // the chunk before held no VOP: what it would have kept is lost
        bool lostSinceAnchor = false;   // a chunk after the last anchor held no VOP
    };

    std::vector<uint8_t> extradata_;
    ChunkData read_;
    std::optional<Stream> stream_;
    Pass pass_;
    std::vector<uint8_t> data_;

    Stream& stream();
    void scanHeaders(const uint8_t* data, size_t size, Stream& s, Pass* pass, std::vector<VopHeader>* vops);
    PictureFacts take(const VopHeader& vop);
    int64_t timeOf(const VopHeader& vop);
    static PictureKind kindOfVop(const VopHeader& vop);
};

}  // namespace decoder
