/*
 * Gathers chunk positions while refusing more chunks than the file has room for. Index entries
 * that point outside the file are held back until a later entry fits or endIndex settles them, and
 * end_ follows the furthest end of the whole chunks, padding included.
 */
#include "platform/decoder/chunk_collector.h"

#include <algorithm>

namespace decoder {

ChunkCollector::ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize)
    : chunks_(chunks), fileSize_(fileSize)
{
}

bool ChunkCollector::full() const
{
    // Every chunk has an 8-byte header of its own in the file.
    return chunks_.size() + outside_.size() >= fileSize_ / 8;
}

bool ChunkCollector::inFile(uint64_t dataOffset, uint32_t size) const
{
    // The offset is checked against the file size first, so the subtraction cannot wrap.
    return dataOffset >= 8 && dataOffset <= fileSize_ && fileSize_ - dataOffset >= size;
}

bool ChunkCollector::add(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full() || !inFile(dataOffset, size)) return false;
    chunks_.push_back({dataOffset, size, keyframe, false});
    end_ = std::max(end_, dataOffset + size + (size & 1));
    return true;
}

bool ChunkCollector::addIndexed(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full()) return false;
    if (!inFile(dataOffset, size)) {
        // Its size never claims more than the file has.
        const uint64_t held = dataOffset >= fileSize_ ? 1 : std::max<uint64_t>(fileSize_ - dataOffset, 1);
        outside_.push_back({dataOffset, uint32_t(std::min<uint64_t>(size, held)), keyframe, true});
        return true;
    }
    // The held entries came earlier in the index, so they go in first to keep its order.
    chunks_.insert(chunks_.end(), outside_.begin(), outside_.end());
    outside_.clear();
    return add(dataOffset, size, keyframe);
}

void ChunkCollector::endIndex(bool cut)
{
    if (!cut) chunks_.insert(chunks_.end(), outside_.begin(), outside_.end());
    outside_.clear();
}

void ChunkCollector::dropLast()
{
    // The list must not be empty. The end is recomputed because the dropped chunk may have set it.
    chunks_.pop_back();
    end_ = 0;
    for (const ChunkRef& c : chunks_)
        if (!c.cutOff) end_ = std::max(end_, c.offset + c.size + (c.size & 1));
}

}  // namespace decoder
