#pragma once

#include "platform/decoder/container/avi_file.h"

#include <cstdint>
#include <vector>

namespace decoder {

// Gathers the video stream's chunks, from an index or a scan, in stream order.
// A chunk that does not lie wholly inside the file is where the recorded data
// ends, and it is no frame; only a whole index keeps such an entry, as a
// damaged frame in its place. The lists never grow beyond what the file could
// hold, whatever an index claims. Given a list for them, it also gathers the
// stream's palette changes, each placed before the chunk that comes next.
class ChunkCollector {
public:
    ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize,
                   std::vector<PaletteChangeRef>* paletteChanges = nullptr);

    // False when the chunk is not wholly in the file, or the file could not
    // hold one more chunk header: nothing is added then.
    bool add(uint64_t dataOffset, uint32_t size, bool keyframe);

    // An index entry. One whose chunk the file does not hold whole is a
    // damaged entry, and its frame keeps its place as one that cannot be
    // decoded; only at the end of an index that was cut off, with no entry
    // after it for a chunk in the file, is it where the recorded data ends.
    // False when the file could not hold one more chunk header.
    bool addIndexed(uint64_t dataOffset, uint32_t size, bool keyframe);
    // An index entry that leads to no chunk of the stream: a damaged entry,
    // as one past the end of the file is.
    bool addLost(uint64_t dataOffset, uint32_t size, bool keyframe);
    // A chunk that a scan found but cannot delimit (its size is damaged): a
    // frame in its place that cannot be decoded.
    bool addUnreadable(uint64_t dataOffset, uint32_t size, bool keyframe);
    // The index has ended, cut off or whole.
    void endIndex(bool cut);

    bool takesPaletteChanges() const { return changes_ != nullptr; }
    // A palette change, from an index (`indexed`) or a scan. One whose data
    // the file does not hold whole changes nothing and is left out, and so is
    // one that a scan meets again after the index listed it. False when the
    // file could not hold one more chunk header.
    bool addPaletteChange(uint64_t dataOffset, uint32_t size, bool indexed);
    void dropPaletteChanges();

    // Takes back the last chunk added: it turned out not to be one.
    void dropLast();

    bool empty() const { return chunks_.empty(); }
    const ChunkRef& last() const { return chunks_.back(); }
    size_t count() const { return chunks_.size(); }
    // Where the chunk after the last one taken would begin.
    uint64_t end() const { return end_; }

private:
    bool full() const;
    bool inFile(uint64_t dataOffset, uint32_t size) const;
    ChunkRef lostRef(uint64_t dataOffset, uint32_t size, bool keyframe) const;
    void placeChangesWithin(size_t frames);

    std::vector<ChunkRef>& chunks_;
    std::vector<PaletteChangeRef>* changes_;
    uint64_t fileSize_;
    uint64_t end_ = 0;
    uint64_t changesEnd_ = 0;  // past the last palette change taken
    // Damaged index entries that no entry for a chunk in the file has followed yet.
    std::vector<ChunkRef> damaged_;
};

}  // namespace decoder
