#include "platform/decoder/container/avi_index.h"

#include "platform/decoder/container/riff.h"

#include <algorithm>
#include <optional>

namespace decoder {
namespace {

using riff::le32;
using riff::le64;

constexpr uint32_t kIndexKeyframe = 0x10;  // AVIIF_KEYFRAME
constexpr uint32_t kIndexList = 0x01;      // AVIIF_LIST
constexpr size_t kIdx1Entry = 16;

struct Idx1Entry {
    uint32_t id, flags, offset, size;
};

bool allZero(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Calls f for each entry whose id `wanted` takes, in order, until f returns false.
template <typename W, typename F>
IndexRead forEachIdx1Entry(BufferedReader& in, const Idx1Table& table, W&& wanted, F&& f)
{
    for (uint64_t at = table.begin; at + kIdx1Entry <= table.end; at += kIdx1Entry) {
        const uint8_t* e = in.at(at, kIdx1Entry);
        if (!e || allZero(e, kIdx1Entry)) return IndexRead::Cut;
        const Idx1Entry entry{le32(e), le32(e + 4), le32(e + 8), le32(e + 12)};
        if (!wanted(entry.id) || (entry.flags & kIndexList)) continue;
        if (!f(entry)) return IndexRead::Cut;
    }
    return table.cut ? IndexRead::Cut : IndexRead::Whole;
}

bool chunkIdAt(BufferedReader& in, uint64_t at, uint32_t id)
{
    const uint8_t* h = in.at(at, 8);
    return h && le32(h) == id;
}

uint64_t idx1Base(BufferedReader& in, const Idx1Table& table, uint64_t moviFourcc, int stream, riff::ChunkTest isChunk)
{
    std::optional<Idx1Entry> first;
    auto ofStream = [&](uint32_t id) { return isChunk(id, stream); };
    forEachIdx1Entry(in, table, ofStream, [&](const Idx1Entry& e) {
        first = e;
        return false;
    });
    if (!first || chunkIdAt(in, moviFourcc + first->offset, first->id)) return moviFourcc;
    return chunkIdAt(in, first->offset, first->id) ? 0 : moviFourcc;
}

bool isPaletteChangeId(uint32_t id) { return riff::isPaletteChunk(id, riff::streamOfChunk(id)); }

// FFmpeg's AVI writer lists a paletted stream's palette changes among its
// frames in the ix## table, which names one chunk id for all its entries:
// only the chunk's own header tells a change from a frame. Only streams with
// a palette can have changes, and their headers are read only for them. A
// table that names the changes' id holds no frames at all.
bool addEntry(BufferedReader& in, ChunkCollector& chunks, uint64_t offset, uint32_t size, bool keyframe,
              bool tableOfChanges)
{
    if (chunks.takesPaletteChanges() && offset >= 8) {
        uint8_t h[4];
        if (tableOfChanges || (in.readAside(offset - 8, h, 4) && isPaletteChangeId(le32(h))))
            return chunks.addPaletteChange(offset, size, true);
    }
    return chunks.addIndexed(offset, size, keyframe);
}

// One ix## table of the OpenDML index; false when the index ends in it.
bool readStandardIndex(BufferedReader& in, uint64_t at, ChunkCollector& chunks)
{
    // ix## header: id, size, wLongsPerEntry, bIndexSubType, bIndexType,
    // nEntriesInUse, dwChunkId, qwBaseOffset, reserved; then {offset, size}.
    const uint8_t* h = in.at(at, 32);
    if (!h) return false;
    const uint32_t size = le32(h + 4);
    if (size < 24 || h[11] != 1 /* AVI_INDEX_OF_CHUNKS */) return true;
    const uint64_t base = le64(h + 20);
    const uint64_t claimed = std::min<uint64_t>(le32(h + 12), (size - 24) / 8);
    const bool changes = chunks.takesPaletteChanges() && isPaletteChangeId(le32(h + 16));
    const uint64_t first = at + 32;
    for (uint64_t i = 0; i < claimed; ++i) {
        const uint8_t* e = in.at(first + 8 * i, 8);
        if (!e) return false;
        const uint64_t offset = base + le32(e);
        const uint32_t sz = le32(e + 4);
        if (!addEntry(in, chunks, offset, sz & 0x7fffffffu, (sz & 0x80000000u) == 0, changes)) return false;
    }
    return true;
}

// What reading an index came to, once it has ended: `cut` when it ended
// early, `before` the chunks there were before it.
IndexRead indexEnded(ChunkCollector& chunks, size_t before, bool cut)
{
    chunks.endIndex(cut);
    if (chunks.count() == before) return IndexRead::None;
    return cut ? IndexRead::Cut : IndexRead::Whole;
}

}  // namespace

IndexRead ReadIdx1(BufferedReader& in, const Idx1Table& table, uint64_t moviFourcc, int stream,
                   ChunkCollector& chunks, riff::ChunkTest isChunk)
{
    const uint64_t base = idx1Base(in, table, moviFourcc, stream, isChunk);
    const size_t before = chunks.count();
    auto change = [&](uint32_t id) { return chunks.takesPaletteChanges() && riff::isPaletteChunk(id, stream); };
    auto wanted = [&](uint32_t id) { return isChunk(id, stream) || change(id); };
    const IndexRead read = forEachIdx1Entry(in, table, wanted, [&](const Idx1Entry& e) {
        if (change(e.id)) return chunks.addPaletteChange(base + e.offset + 8, e.size, true);
        return chunks.addIndexed(base + e.offset + 8, e.size, (e.flags & kIndexKeyframe) != 0);
    });
    return indexEnded(chunks, before, read == IndexRead::Cut);
}

IndexRead ReadOpenDmlIndex(BufferedReader& in, const std::vector<uint8_t>& superIndex, ChunkCollector& chunks)
{
    // AVISUPERINDEX: wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse,
    // dwChunkId, 3 reserved, then {qwOffset, dwSize, dwDuration} entries.
    if (superIndex.size() < 24 || superIndex[3] != 0 /* AVI_INDEX_OF_INDEXES */) return IndexRead::None;
    const size_t entries = std::min<size_t>(le32(&superIndex[4]), (superIndex.size() - 24) / 16);
    const size_t before = chunks.count();
    for (size_t e = 0; e < entries; ++e) {
        if (!readStandardIndex(in, le64(&superIndex[24 + 16 * e]), chunks)) return indexEnded(chunks, before, true);
    }
    return indexEnded(chunks, before, false);
}

}  // namespace decoder
