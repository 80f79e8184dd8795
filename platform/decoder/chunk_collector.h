#pragma once

#include "platform/decoder/avi_file.h"

#include <cstdint>
#include <vector>

namespace decoder {

// Gathers the video stream's chunks, from an index or a scan, in stream order.
// Only chunks that lie wholly inside the file are taken: one that does not is
// where the recorded data ends, and it is no frame. So the list never grows
// beyond what the file holds, whatever an index claims.
class ChunkCollector {
public:
    ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize);

    // False when the chunk is not wholly in the file, or the file could not
    // hold one more chunk header: nothing is added then.
    bool add(uint64_t dataOffset, uint32_t size, bool keyframe);

    // Takes back the last chunk added: it turned out not to be one.
    void dropLast();

    bool empty() const { return chunks_.empty(); }
    const ChunkRef& last() const { return chunks_.back(); }
    size_t count() const { return chunks_.size(); }
    // Where the chunk after the last one taken would begin.
    uint64_t end() const { return end_; }

private:
    std::vector<ChunkRef>& chunks_;
    uint64_t fileSize_;
    uint64_t end_ = 0;
};

}  // namespace decoder
