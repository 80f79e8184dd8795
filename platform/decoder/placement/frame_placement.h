#pragma once

// Where each decoded picture belongs. Frame n is the n-th frame in display
// order as the AVI's index counts them; a decoder hands out pictures in its
// own order, some of them late, some never. A picture is placed by the chunk
// it came from and by that chunk's place in display order, which the stream's
// own headers tell (picture order counts, VOP times, picture types), never by
// counting pictures: one chunk that gives no picture leaves only its own frame
// without one. Pure logic over the index and a reader of those headers, so
// that it can be tested on made-up streams.

#include "platform/decoder/container/avi_file.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace decoder {

// What a stream's headers say about the picture a chunk gives.
enum class PictureKind : uint8_t {
    Missing,        // nothing readable: damaged, zeroed or cut off
    Intra,          // a random access point: a decode may start here
    Forward,        // predicted from pictures before it (P, S): an anchor
    Bidirectional,  // B: shown before the anchor decoded just before it
    NotCoded,       // stands for the picture shown before it (MPEG-4 N-VOP)
};

struct PictureFacts {
    PictureKind kind = PictureKind::Missing;
    // Display order (picture order count, VOP time, temporal reference):
    // comparable only between the pictures of one pass.
    std::optional<int64_t> order;
};

// How a codec orders its pictures for display.
enum class DisplayOrder {
    ByOrderValue,  // by the `order` values (H.264, HEVC): B-pyramids and all
    ByAnchors,     // MPEG-1/2/4, VC-1: a B shows at once, an anchor when the next anchor comes;
                   // `order` only helps to place what a damaged chunk was
};

// Reads the headers of the chunks in decoding order, one pass at a time. A
// pass starts at a keyframe and runs forward; keys of one pass are consistent.
class OrderReader {
public:
    virtual ~OrderReader() = default;
    virtual DisplayOrder displayOrder() const = 0;
    virtual void startPass(int32_t rank) = 0;
    virtual PictureFacts next() = 0;
    // The kind of one chunk's picture, read on its own, outside any pass.
    virtual PictureKind kindOf(int32_t rank) = 0;
};

enum class Keyframes { EveryFrame, FromIndex, FirstOnly };

// Ranks count the non-empty chunks in file (decoding) order; slots count the
// same pictures in display order. Without an OrderReader, decoding order is
// display order. Not thread-safe.
class FramePlacement {
public:
    FramePlacement(const std::vector<ChunkRef>& chunks, int32_t frameCount, Keyframes keyframes,
                   std::unique_ptr<OrderReader> order = nullptr);
    ~FramePlacement();

    int32_t pictures() const { return int32_t(positionOfRank_.size()); }
    int32_t positionOfRank(int32_t rank) const { return positionOfRank_[size_t(rank)]; }
    bool reorders() const { return order_ != nullptr; }

    // What frame `position` shows: the picture at display slot `slot`, decoded
    // from the chunk of rank `source`. None outside the stream, or when the
    // stream has no picture at all.
    struct Frame {
        int32_t slot;
        int32_t source;
    };
    std::optional<Frame> frameAt(int32_t position);

    // The keyframe a decode must start from to give the picture of `rank` as
    // a decode from the start of the stream gives it.
    int32_t sessionStart(int32_t rank);
    // The display slot of the picture that a decode begun at `start` gives
    // for `rank`; none when that picture cannot be right (a leading picture of
    // `start`, which refers to pictures before it).
    std::optional<int32_t> slotIn(int32_t start, int32_t rank);
    // Whether the chunk of `rank` is damaged as far as its headers tell.
    bool missing(int32_t rank);
    // Pictures after keyframe `key` in decoding order that are shown before it.
    std::vector<int32_t> leadingPictures(int32_t key);

    size_t footprint() const;

    // Further than this no picture is shown from where it is decoded.
    static constexpr int32_t kReorderWindow = 32;

private:
    struct Gop {
        int32_t first = 0, end = 0;               // ranks [first, end)
        std::vector<PictureFacts> facts;           // of ranks first.. as far as read
        std::vector<std::optional<int64_t>> guess; // orders inferred for Missing chunks
        std::vector<int32_t> slot;                 // display slots worked out so far, -1 unknown
    };

    std::vector<int32_t> positionOfRank_;
    std::vector<int32_t> keyRanks_;  // candidate keyframes, ascending, rank 0 first
    int32_t frameCount_ = 0;
    int32_t chunkCount_ = 0;
    std::unique_ptr<OrderReader> order_;
    std::vector<uint8_t> kinds_;     // PictureKind + 1 of each rank read alone; 0 unknown
    std::list<Gop> gops_;            // most recently used first
    int32_t passFirst_ = -1, passNext_ = -1;

    PictureKind kindAlone(int32_t rank);
    bool isBoundary(int32_t key);
    bool isStart(int32_t key);
    int32_t boundaryAtOrBefore(int32_t rank);
    int32_t boundaryAfter(int32_t rank);
    int32_t startAtOrBefore(int32_t rank);
    int32_t keyAtOrBefore(int32_t rank) const;

    Gop& gopOf(int32_t rank);
    void readFacts(Gop& gop, int32_t upTo);
    const PictureFacts& facts(Gop& gop, int32_t rank);
    std::optional<int64_t> orderOf(Gop& gop, int32_t rank);
    std::vector<int64_t> knownOrders(Gop& gop, int32_t from, int32_t to);
    void guessOrders(Gop& gop, int32_t from, int32_t to);
    bool isAnchor(Gop& gop, int32_t rank);
    int32_t slotOf(Gop& gop, int32_t rank);
    int32_t slotByAnchors(Gop& gop, int32_t rank);
    int32_t slotByOrder(Gop& gop, int32_t rank);
    int32_t sourceOf(int32_t slot);
    bool isLeading(int32_t key, int32_t rank);
};

}  // namespace decoder
