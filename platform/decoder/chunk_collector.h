#pragma once

#include "platform/decoder/avi_file.h"

#include <cstdint>
#include <vector>

namespace decoder {

// Gathers the video stream's chunks, from an index or a scan, in stream order.
// A chunk that does not lie wholly inside the file is where the recorded data
// ends, and it is no frame; only a whole index keeps such an entry, as a
// damaged frame in its place. The list never grows beyond what the file could
// hold, whatever an index claims.
class ChunkCollector {
public:
    ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize);

    // False when the chunk is not wholly in the file, or the file could not
    // hold one more chunk header: nothing is added then.
    bool add(uint64_t dataOffset, uint32_t size, bool keyframe);

    // An index entry. One whose chunk the file does not hold whole is a
    // damaged entry, and its frame keeps its place as one that cannot be
    // decoded; only at the end of an index that was cut off, with no entry
    // after it for a chunk in the file, is it where the recorded data ends.
    // False when the file could not hold one more chunk header.
    bool addIndexed(uint64_t dataOffset, uint32_t size, bool keyframe);
    // The index has ended, cut off or whole.
    void endIndex(bool cut);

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

    std::vector<ChunkRef>& chunks_;
    uint64_t fileSize_;
    uint64_t end_ = 0;
    std::vector<ChunkRef> outside_;  // index entries past the data that no entry in the file has followed yet
};

}  // namespace decoder
