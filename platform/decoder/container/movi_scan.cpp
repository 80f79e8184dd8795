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

// The next header at or after `from` that the walk can go on from; headers
// from `limit` on are not looked for.
std::optional<uint64_t> resync(BufferedReader& in, uint64_t from, uint64_t limit)
{
    limit = std::min({limit, in.size(), from + kResyncWindow});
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

enum class StepKind { End, Zeros, Over, Chunk };

// One step of a walk over movie data, from the chunk header at `at`.
struct Step {
    StepKind kind = StepKind::End;
    uint32_t id = 0, size = 0;
    bool sizeDamaged = false;  // a header was found inside the data its size claims
    uint64_t next = 0;         // where the walk goes on
};

Step over(std::optional<uint64_t> next) { return next ? Step{StepKind::Over, 0, 0, false, *next} : Step{}; }

// A chunk's size is a claim: it holds when another chunk header, zeros or the
// end of the file follow where it says. Where they do not and a header lies
// further on, inside what the size claims, the size is damaged. With no header
// further on, a chunk that runs past the end of the file was cut short with
// it: the walk ends.
Step chunkStep(BufferedReader& in, uint64_t at, uint32_t id, uint32_t size, uint64_t limit)
{
    const uint64_t unpadded = at + 8 + uint64_t(size), end = unpadded + (size & 1);
    const bool fits = unpadded <= in.size();
    // Some writers leave out the pad byte (a zero) after a chunk of odd size:
    // the next header begins in its place.
    const uint8_t* pad = fits && (size & 1) ? in.at(unpadded, 8) : nullptr;
    if (pad && pad[0] != 0 && riff::printable(le32(pad))) return {StepKind::Chunk, id, size, false, unpadded};
    if (fits && confirmed(in, at)) return {StepKind::Chunk, id, size, false, end};
    const std::optional<uint64_t> found = resync(in, at + 8, limit);
    if (!found) return fits ? Step{StepKind::Chunk, id, size, false, end} : Step{};
    return {StepKind::Chunk, id, size, !fits || *found < end, *found};
}

// Headers from `limit` on are not looked for past damage.
Step step(BufferedReader& in, uint64_t at, uint64_t limit)
{
    const uint8_t* h = in.at(at, 8);
    if (!h) return {};
    const uint32_t id = le32(h), size = le32(h + 4);
    if (id == 0) return {StepKind::Zeros};
    if (!riff::printable(id)) return over(resync(in, at + 1, limit));
    if (const uint8_t* list = in.at(at, 12); list && opensMovieData(id, le32(list + 8)))
        return {StepKind::Over, 0, 0, false, at + 12};
    if (id == tag("idx1") && !riffFollows(in, at, size)) return {};
    return chunkStep(in, at, id, size, limit);
}

// What a scan does with a chunk it met; false when it can take no more.
bool take(ChunkCollector& chunks, int stream, riff::ChunkTest isChunk, uint64_t at, const Step& s)
{
    if (isChunk(s.id, stream)) {
        if (!s.sizeDamaged) return chunks.add(at + 8, s.size, chunks.empty());
        return chunks.addUnreadable(at + 8, uint32_t(std::min<uint64_t>(s.next - at - 8, UINT32_MAX)), chunks.empty());
    }
    if (chunks.takesPaletteChanges() && riff::isPaletteChunk(s.id, stream) && !s.sizeDamaged)
        return chunks.addPaletteChange(at + 8, s.size, false);
    return true;
}

}  // namespace

void ScanMovieData(BufferedReader& in, uint64_t from, int stream, ChunkCollector& chunks, riff::ChunkTest isChunk)
{
    const size_t scannedFrom = chunks.count();
    for (uint64_t at = from;;) {
        const Step s = step(in, at, in.size());
        if (s.kind == StepKind::Zeros) {  // nothing was recorded from here on
            dropUnfinished(in, chunks, scannedFrom, at);
            return;
        }
        if (s.kind == StepKind::End || (s.kind == StepKind::Chunk && !take(chunks, stream, isChunk, at, s))) return;
        at = s.next;
    }
}

std::vector<FoundChunk> FindChunks(BufferedReader& in, uint64_t from, uint64_t to, int stream, riff::ChunkTest isChunk)
{
    std::vector<FoundChunk> found;
    const uint64_t limit = std::min(in.size(), to + 8);
    for (uint64_t at = from; at < to;) {
        Step s = step(in, at, limit);
        if (s.kind == StepKind::Zeros) s = over(resync(in, at + 1, limit));
        if (s.kind == StepKind::End) break;
        if (s.kind == StepKind::Chunk && isChunk(s.id, stream)) found.push_back({at + 8, s.size, s.sizeDamaged, s.next});
        at = s.next;
    }
    return found;
}

}  // namespace decoder
