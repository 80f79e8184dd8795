/*
 * Builds a stream's frame list in the caller's vector, limited by what the file's size allows.
 * Index entries whose chunk is not in the file wait in a side list until a later entry for a chunk
 * in the file moves them across, or endIndex() keeps or drops them, so endIndex() has to follow
 * the last index entry. A palette change stores the number of frames gathered before it, waiting
 * ones included, and is pulled back when frames are dropped.
 */
#include "platform/decoder/container/chunk_collector.h"

#include <algorithm>
#include <cstdint>

namespace decoder {

ChunkCollector::ChunkCollector(std::vector<ChunkRef>& chunks, uint64_t fileSize,
                               std::vector<PaletteChangeRef>* paletteChanges)
    : chunks_(chunks), changes_(paletteChanges), fileSize_(fileSize)
{
}

bool ChunkCollector::full() const
{
    // Every chunk has an 8-byte header of its own in the file.
    const size_t changes = changes_ ? changes_->size() : 0;
    return chunks_.size() + damaged_.size() + changes >= fileSize_ / 8;
}

bool ChunkCollector::inFile(uint64_t dataOffset, uint32_t size) const
{
    // The header takes the 8 bytes before the data. Comparing the remaining bytes with the size
    // avoids a sum that could overflow.
    return dataOffset >= 8 && dataOffset <= fileSize_ && fileSize_ - dataOffset >= size;
}

bool ChunkCollector::add(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full() || !inFile(dataOffset, size)) return false;
    chunks_.push_back({dataOffset, size, keyframe, false});
    // RIFF pads chunks to an even length: 5 bytes of data at offset 100 make the next chunk begin
    // at 106.
    end_ = std::max(end_, dataOffset + size + (size & 1));
    return true;
}

// Its size never claims more than the file has, and is never 0: it is a
// frame, not a dropped one.
ChunkRef ChunkCollector::lostRef(uint64_t dataOffset, uint32_t size, bool keyframe) const
{
    // In a file of 1000 bytes, a claim of 500 at offset 900 becomes 100, and any claim at offset
    // 1000 or beyond becomes 1.
    const uint64_t held = dataOffset >= fileSize_ ? 1 : std::max<uint64_t>(fileSize_ - dataOffset, 1);
    return {dataOffset, uint32_t(std::clamp<uint64_t>(size, 1, held)), keyframe, true};
}

bool ChunkCollector::addIndexed(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full()) return false;
    if (!inFile(dataOffset, size)) {
        damaged_.push_back(lostRef(dataOffset, size, keyframe));
        return true;
    }
    // A chunk in the file follows the waiting entries, so they lie inside the recording. They go
    // in first to keep stream order.
    chunks_.insert(chunks_.end(), damaged_.begin(), damaged_.end());
    damaged_.clear();
    return add(dataOffset, size, keyframe);
}

bool ChunkCollector::addLost(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full()) return false;
    damaged_.push_back(lostRef(dataOffset, size, keyframe));
    return true;
}

bool ChunkCollector::addUnreadable(uint64_t dataOffset, uint32_t size, bool keyframe)
{
    if (full()) return false;
    chunks_.push_back(lostRef(dataOffset, size, keyframe));
    return true;
}

void ChunkCollector::endIndex(bool cut)
{
    if (!cut) chunks_.insert(chunks_.end(), damaged_.begin(), damaged_.end());
    damaged_.clear();
    // With 10 frames and 3 waiting entries dropped, a change at position 13 moves to 10.
    placeChangesWithin(chunks_.size());
}

bool ChunkCollector::addPaletteChange(uint64_t dataOffset, uint32_t size, bool indexed)
{
    if (full()) return false;
    // A change left out still returns true, since false means that the collector is full.
    if (!inFile(dataOffset, size) || (!indexed && dataOffset < changesEnd_)) return true;
    const size_t frames = chunks_.size() + damaged_.size();
    changes_->push_back({uint32_t(std::min<size_t>(frames, UINT32_MAX)), size, dataOffset});
    changesEnd_ = std::max(changesEnd_, dataOffset + size);
    return true;
}

void ChunkCollector::dropPaletteChanges()
{
    if (changes_) changes_->clear();
    changesEnd_ = 0;
}

// Changes placed before frames that were taken back hold from where the
// frames now end, before any frame found later.
void ChunkCollector::placeChangesWithin(size_t frames)
{
    if (!changes_) return;
    for (PaletteChangeRef& c : *changes_) c.position = uint32_t(std::min<size_t>(c.position, frames));
}

void ChunkCollector::dropLast()
{
    chunks_.pop_back();
    placeChangesWithin(chunks_.size());
    // The furthest end may belong to an earlier chunk, so it is searched for again. Lost frames
    // are passed over because their offsets and sizes are not reliable.
    end_ = 0;
    for (const ChunkRef& c : chunks_)
        if (!c.lost) end_ = std::max(end_, c.offset + c.size + (c.size & 1));
}

}  // namespace decoder
