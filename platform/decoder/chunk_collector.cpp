#include "platform/decoder/chunk_collector.h"

#include <algorithm>

namespace decoder {

ChunkCollector::ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize)
    : chunks_(chunks), fileSize_(fileSize)
{
}

bool ChunkCollector::add(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    // Every chunk has an 8-byte header of its own in the file.
    if (chunks_.size() >= fileSize_ / 8) return false;
    if (dataOffset < 8 || dataOffset > fileSize_ || fileSize_ - dataOffset < size) return false;
    chunks_.push_back({dataOffset, size, keyframe, false});
    end_ = std::max(end_, dataOffset + size + (size & 1));
    return true;
}

void ChunkCollector::dropLast()
{
    chunks_.pop_back();
    end_ = 0;
    for (const ChunkRef& c : chunks_) end_ = std::max(end_, c.offset + c.size + (c.size & 1));
}

}  // namespace decoder
