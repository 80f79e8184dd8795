#include "platform/decoder/container/avi_index.h"

#include "platform/decoder/container/index_check.h"
#include "platform/decoder/container/riff.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace decoder {
namespace {

using riff::le32;
using riff::le64;

constexpr uint32_t kIndexKeyframe = 0x10;  // AVIIF_KEYFRAME
constexpr uint32_t kIndexList = 0x01;      // AVIIF_LIST
constexpr size_t kIdx1Entry = 16;
// Room made ahead for the entries of an index: what it claims, as far as that
// is likely to be there.
constexpr uint64_t kMostReserved = 1 << 20;

struct Idx1Entry {
    uint32_t id, flags, offset, size;
};

bool allZero(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Calls f for each entry that `wanted` takes, in order, until f returns false.
template <typename W, typename F>
IndexRead forEachIdx1Entry(BufferedReader& in, const Idx1Table& table, W&& wanted, F&& f)
{
    for (uint64_t at = table.begin; at + kIdx1Entry <= table.end; at += kIdx1Entry) {
        const uint8_t* e = in.at(at, kIdx1Entry);
        if (!e || allZero(e, kIdx1Entry)) return IndexRead::Cut;
        const Idx1Entry entry{le32(e), le32(e + 4), le32(e + 8), le32(e + 12)};
        if (!wanted(entry)) continue;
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
    auto ofStream = [&](const Idx1Entry& e) { return isChunk(e.id, stream) && !(e.flags & kIndexList); };
    forEachIdx1Entry(in, table, ofStream, [&](const Idx1Entry& e) {
        first = e;
        return false;
    });
    if (!first || chunkIdAt(in, moviFourcc + first->offset, first->id)) return moviFourcc;
    return chunkIdAt(in, first->offset, first->id) ? 0 : moviFourcc;
}

bool isPaletteChangeId(uint32_t id) { return riff::isPaletteChunk(id, riff::streamOfChunk(id)); }

// What an idx1 entry claims. A list's flags say nothing of a picture: where
// its chunk is one, it may be a place to start. A list flag on a data chunk's
// id, or an id of the stream's that names neither its pictures nor its
// palette, contradicts itself.
IndexEntry claimOf(const Idx1Entry& e, uint64_t base, int stream, bool changes)
{
    const bool list = (e.flags & kIndexList) != 0, data = riff::isStreamChunk(e.id);
    Claim claim = Claim::Other;
    if (!list && riff::isVideoChunk(e.id, stream)) claim = Claim::Picture;
    if (!list && changes && riff::isPaletteChunk(e.id, stream)) claim = Claim::PaletteChange;
    const bool doubtful = (list && data) || (data && riff::streamOfChunk(e.id) == stream && claim == Claim::Other);
    return {base + e.offset + 8, e.size, (e.flags & (kIndexKeyframe | kIndexList)) != 0, claim, list && !data, doubtful};
}

IndexRead readTakenIdx1(BufferedReader& in, const Idx1Table& table, uint64_t base, int stream, ChunkCollector& chunks,
                        riff::ChunkTest isChunk)
{
    auto wanted = [&](const Idx1Entry& e) { return isChunk(e.id, stream) && !(e.flags & kIndexList); };
    return forEachIdx1Entry(in, table, wanted, [&](const Idx1Entry& e) {
        return chunks.addIndexed(base + e.offset + 8, e.size, (e.flags & kIndexKeyframe) != 0);
    });
}

IndexRead readCheckedIdx1(BufferedReader& in, const Idx1Table& table, uint64_t base, uint64_t moviFourcc, int stream,
                          uint32_t claimedFrames, ChunkCollector& chunks)
{
    std::vector<IndexEntry> entries;
    entries.reserve(size_t(std::min<uint64_t>((table.end - table.begin) / kIdx1Entry, kMostReserved)));
    const bool changes = chunks.takesPaletteChanges();
    const IndexRead read = forEachIdx1Entry(in, table, [](const Idx1Entry&) { return true; }, [&](const Idx1Entry& e) {
        entries.push_back(claimOf(e, base, stream, changes));
        return true;
    });
    // The first movie list's chunks begin after its "movi".
    const bool more = AddCheckedEntries(in.file(), entries, {stream, moviFourcc + 4, claimedFrames}, chunks);
    return more ? read : IndexRead::Cut;
}

// One ix## table of the OpenDML index: `take` gets each entry's data offset,
// size, keyframe flag and whether the table is one of palette changes, and
// says whether it takes more. False when the index ends in it.
template <typename T>
bool readStandardIndex(BufferedReader& in, uint64_t at, bool changesTaken, T&& take)
{
    // ix## header: id, size, wLongsPerEntry, bIndexSubType, bIndexType,
    // nEntriesInUse, dwChunkId, qwBaseOffset, reserved; then {offset, size}.
    const uint8_t* h = in.at(at, 32);
    if (!h) return false;
    const uint32_t size = le32(h + 4);
    if (size < 24 || h[11] != 1 /* AVI_INDEX_OF_CHUNKS */) return true;
    const uint64_t base = le64(h + 20);
    const uint64_t claimed = std::min<uint64_t>(le32(h + 12), (size - 24) / 8);
    // FFmpeg's AVI writer lists a paletted stream's palette changes among
    // its frames, under the frames' id: only the chunks' own headers tell
    // them apart. A table that names the changes' id holds no frames at all.
    const bool changes = changesTaken && isPaletteChangeId(le32(h + 16));
    const uint64_t first = at + 32;
    for (uint64_t i = 0; i < claimed; ++i) {
        const uint8_t* e = in.at(first + 8 * i, 8);
        if (!e) return false;
        const uint32_t sz = le32(e + 4);
        if (!take(base + le32(e), sz & 0x7fffffffu, (sz & 0x80000000u) == 0, changes)) return false;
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
                   ChunkCollector& chunks, riff::ChunkTest isChunk, const IndexReading& reading)
{
    const uint64_t base = idx1Base(in, table, moviFourcc, stream, isChunk);
    const size_t before = chunks.count();
    const IndexRead read = reading.checked
                               ? readCheckedIdx1(in, table, base, moviFourcc, stream, reading.claimedFrames, chunks)
                               : readTakenIdx1(in, table, base, stream, chunks, isChunk);
    return indexEnded(chunks, before, read == IndexRead::Cut);
}

// The entries of every ix## table of a super index: false when the index ends
// early, in a table or where `take` takes no more.
template <typename T>
bool readStandardIndexes(BufferedReader& in, const std::vector<uint8_t>& superIndex, bool changesTaken, T&& take)
{
    const size_t tables = std::min<size_t>(le32(&superIndex[4]), (superIndex.size() - 24) / 16);
    for (size_t t = 0; t < tables; ++t)
        if (!readStandardIndex(in, le64(&superIndex[24 + 16 * t]), changesTaken, take)) return false;
    return true;
}

// AVISUPERINDEX: wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse,
// dwChunkId, 3 reserved, then {qwOffset, dwSize, dwDuration} entries.
bool isSuperIndex(const std::vector<uint8_t>& s) { return s.size() >= 24 && s[3] == 0 /* AVI_INDEX_OF_INDEXES */; }

// The stream's entries among those of the stream between them, each list in
// its own order.
std::vector<IndexEntry> withEntriesBetween(BufferedReader& in, std::vector<IndexEntry> own, const std::vector<uint8_t>* between)
{
    if (!between || !isSuperIndex(*between)) return own;
    std::vector<IndexEntry> others, all;
    readStandardIndexes(in, *between, false, [&](uint64_t offset, uint32_t size, bool keyframe, bool) {
        others.push_back({offset, size, keyframe, Claim::Other});
        return true;
    });
    all.reserve(own.size() + others.size());
    std::merge(own.begin(), own.end(), others.begin(), others.end(), std::back_inserter(all),
               [](const IndexEntry& a, const IndexEntry& b) { return a.offset < b.offset; });
    return all;
}

IndexRead ReadOpenDmlIndex(BufferedReader& in, const std::vector<uint8_t>& superIndex, int stream, uint64_t moviBegin,
                           ChunkCollector& chunks, const IndexReading& reading)
{
    if (!isSuperIndex(superIndex)) return IndexRead::None;
    const size_t before = chunks.count();
    std::vector<IndexEntry> own;
    auto take = [&](uint64_t offset, uint32_t size, bool keyframe, bool changes) {
        if (!reading.checked) return chunks.addIndexed(offset, size, keyframe);
        own.push_back({offset, size, keyframe, changes ? Claim::PaletteChange : Claim::Picture});
        return true;
    };
    bool cut = !readStandardIndexes(in, superIndex, chunks.takesPaletteChanges(), take);
    if (reading.checked) {
        const std::vector<IndexEntry> entries = withEntriesBetween(in, std::move(own), reading.between);
        cut = !AddCheckedEntries(in.file(), entries, {stream, moviBegin, reading.claimedFrames}, chunks) || cut;
    }
    return indexEnded(chunks, before, cut);
}

}  // namespace decoder
