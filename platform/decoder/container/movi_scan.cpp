#include "platform/decoder/container/movi_scan.h"

#include "platform/decoder/container/riff.h"

#include <algorithm>
#include <optional>

namespace decoder {
namespace {

using riff::le32;
using riff::tag;

// A chunk that runs into a zero-filled stretch and ends in this many zeros (or
// in zeros for half its length, when it is shorter) was not written whole: a
// picture does not end so.
constexpr uint32_t kUnfinishedZeros = 16;

// The lists whose contents are movie data: the walk goes into them.
bool opensMovieData(uint32_t id, uint32_t type)
{
    return (id == tag("LIST") && (type == tag("movi") || type == tag("rec "))) ||
           (id == tag("RIFF") && type == tag("AVIX"));
}

// A header the scan can go on from after damage: a stream's data chunk that
// the file holds whole, followed by another chunk header or by the end of the
// data. (Index entries begin with chunk ids too, but what follows them is no
// header.)
bool plausibleHeader(const uint8_t* h, uint64_t at, uint64_t fileSize)
{
    return riff::isStreamChunk(le32(h)) && at + 8 + uint64_t(le32(h + 4)) <= fileSize;
}

bool confirmed(BufferedReader& in, uint64_t at)
{
    const uint8_t* h = in.at(at, 8);
    const uint32_t size = le32(h + 4);
    const uint64_t next = at + 8 + uint64_t(size) + (size & 1);
    const uint8_t* after = in.at(next, 8);
    return !after || le32(after) == 0 || riff::printable(le32(after));
}

std::optional<uint64_t> resync(BufferedReader& in, uint64_t from)
{
    const uint64_t limit = std::min(in.size(), from + kResyncWindow);
    for (uint64_t block = from; block + 8 <= limit;) {
        const size_t n = size_t(std::min<uint64_t>(in.available(block), limit - block));
        const uint8_t* p = in.at(block, n);
        if (!p || n < 8) return std::nullopt;
        uint64_t next = block + n - 7;
        for (size_t i = 0; i + 8 <= n; ++i) {
            if (!plausibleHeader(p + i, block + i, in.size())) continue;
            if (confirmed(in, block + i)) return block + i;
            next = block + i + 1;  // the buffer has moved: go on from the candidate
            break;
        }
        block = next;
    }
    return std::nullopt;
}

// A recorder that reserves space writes into zeros: a chunk cut short there
// keeps its full size, and its missing end reads as zeros.
void dropUnfinished(BufferedReader& in, ChunkCollector& chunks, size_t scannedFrom, uint64_t zerosAt)
{
    if (chunks.count() <= scannedFrom) return;
    const ChunkRef& last = chunks.last();
    if (last.offset + last.size + (last.size & 1) != zerosAt) return;
    const uint32_t wanted = std::min(kUnfinishedZeros, (last.size + 1) / 2);
    const uint8_t* tail = in.at(last.offset + last.size - wanted, wanted);
    if (tail && std::all_of(tail, tail + wanted, [](uint8_t b) { return b == 0; })) chunks.dropLast();
}

// After an index comes the end of the data, or another RIFF of movie data.
bool riffFollows(BufferedReader& in, uint64_t at, uint32_t size)
{
    const uint8_t* h = in.at(at + 8 + uint64_t(size) + (size & 1), 4);
    return h && le32(h) == tag("RIFF");
}

}  // namespace

void ScanMovieData(BufferedReader& in, uint64_t from, int stream, ChunkCollector& chunks, riff::ChunkTest isChunk)
{
    const size_t scannedFrom = chunks.count();
    uint64_t at = from;
    while (const uint8_t* h = in.at(at, 8)) {
        const uint32_t id = le32(h), size = le32(h + 4);
        if (id == 0) {  // zeros: nothing was recorded from here on
            dropUnfinished(in, chunks, scannedFrom, at);
            return;
        }
        if (!riff::printable(id)) {
            const std::optional<uint64_t> next = resync(in, at + 1);
            if (!next) return;
            at = *next;
            continue;
        }
        if (const uint8_t* list = in.at(at, 12); list && opensMovieData(id, le32(list + 8))) {
            at += 12;
            continue;
        }
        // Cut short: the recording ended inside it.
        if (at + 8 + uint64_t(size) > in.size()) return;
        if (id == tag("idx1") && !riffFollows(in, at, size)) return;
        if (isChunk(id, stream) && !chunks.add(at + 8, size, chunks.empty())) return;
        if (chunks.takesPaletteChanges() && riff::isPaletteChunk(id, stream) && !chunks.addPaletteChange(at + 8, size, false))
            return;
        at += 8 + uint64_t(size) + (size & 1);
    }
}

}  // namespace decoder
