#include "platform/decoder/container/index_check.h"

#include "platform/decoder/container/buffered_reader.h"
#include "platform/decoder/container/movi_scan.h"
#include "platform/decoder/container/riff.h"

#include <algorithm>
#include <optional>

namespace decoder {
namespace {

using riff::le32;

constexpr uint64_t kHeader = 8;
// One read of headers reaches this far, over at most so many entries, taking
// in the headers that lie this close after each other: further apart, two
// small reads cost less than one that copies what lies between them.
constexpr uint64_t kHeaderStretch = BufferedReader::kStretch;
constexpr size_t kLookAhead = 1024;
constexpr uint64_t kCloseHeaders = 8 << 10;

enum class Verdict : uint8_t { Picture, Change, Foreign, Damaged };

uint64_t headerOf(const IndexEntry& e) { return e.offset - kHeader; }

// Whether e's chunk header lies where the chunk before it ends, or, after a
// list, where the list's own chunks begin.
bool follows(const IndexEntry& before, const IndexEntry& e)
{
    if (e.offset < kHeader) return false;
    return headerOf(e) == before.offset + before.size + (before.size & 1) ||
           (before.list && headerOf(e) == before.offset + 4);
}

// The chunk headers at the entries' offsets, each read with those of the
// entries after it that lie close by.
class EntryHeaders {
public:
    explicit EntryHeaders(const FileReader& file) : file_(file), buffer_(kHeaderStretch) {}

    // The header of entry i; false where the file does not hold it.
    bool read(const std::vector<IndexEntry>& entries, size_t i, uint32_t& id, uint32_t& size)
    {
        if (entries[i].offset < kHeader) return false;
        const uint64_t at = headerOf(entries[i]);
        if (!holds(at)) load(entries, i);
        if (!holds(at)) return false;
        id = le32(&buffer_[at - start_]);
        size = le32(&buffer_[at - start_ + 4]);
        return true;
    }

private:
    bool holds(uint64_t at) const { return at >= start_ && at - start_ + kHeader <= filled_; }

    void load(const std::vector<IndexEntry>& entries, size_t i)
    {
        start_ = headerOf(entries[i]);
        uint64_t last = start_;
        for (size_t j = i + 1; j < entries.size() && j <= i + kLookAhead; ++j) {
            const uint64_t at = headerOf(entries[j]);
            if (entries[j].offset < kHeader || at < last || at - last > kCloseHeaders ||
                at + kHeader > start_ + kHeaderStretch)
                break;
            last = at;
        }
        filled_ = file_.read(start_, buffer_.data(), size_t(last + kHeader - start_));
    }

    const FileReader& file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

Verdict claimed(const IndexEntry& e, bool changes)
{
    if (e.claim == Claim::Picture) return Verdict::Picture;
    return changes && e.claim == Claim::PaletteChange ? Verdict::Change : Verdict::Foreign;
}

// An entry leading to a data chunk of another stream with the entry's size
// is that chunk's entry under a wrong id; one leading to anything else that
// is not its picture is damaged.
Verdict verdictOf(const IndexEntry& e, bool readable, uint32_t id, uint32_t size, int stream, bool changes)
{
    const bool agrees = readable && size == e.size;
    if (agrees && riff::isVideoChunk(id, stream)) return Verdict::Picture;
    if (changes && (e.claim == Claim::PaletteChange || (agrees && riff::isPaletteChunk(id, stream))))
        return Verdict::Change;
    if (e.claim != Claim::Picture) return Verdict::Foreign;
    const bool another = agrees && riff::isStreamChunk(id) && riff::streamOfChunk(id) != stream;
    return another ? Verdict::Foreign : Verdict::Damaged;
}

// An entry is taken as the index has it where the entry before it was the
// chunk the index says, both its neighbours' chunks begin where they should,
// and nothing in it looks wrong; `everyHeader` takes none so.
std::vector<Verdict> verdictsOf(const FileReader& file, const std::vector<IndexEntry>& entries, int stream,
                                bool changes, bool everyHeader)
{
    EntryHeaders headers(file);
    std::vector<Verdict> out(entries.size());
    bool vouched = false;  // the entry before is the chunk the index says
    for (size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        const bool chained = vouched && i > 0 && follows(entries[i - 1], e) && i + 1 < entries.size() &&
                             follows(e, entries[i + 1]);
        if (chained && !e.doubtful && !everyHeader) {
            out[i] = claimed(e, changes);
            continue;
        }
        uint32_t id = 0, size = 0;
        const bool readable = headers.read(entries, i, id, size);
        out[i] = verdictOf(e, readable, id, size, stream, changes);
        vouched = readable && size == e.size;
    }
    return out;
}

size_t framesOf(const std::vector<Verdict>& verdicts)
{
    return size_t(std::count_if(verdicts.begin(), verdicts.end(),
                                [](Verdict v) { return v == Verdict::Picture || v == Verdict::Damaged; }));
}

// Where a damaged entry's chunk was found.
struct Place {
    uint64_t offset = 0;
    uint32_t size = 0;
};

// The chunk at an entry's own offset is its chunk, of the size its header
// says; where that size is what was damaged, of the entry's size if that
// ends where the next chunk begins.
std::optional<Place> placeAt(const IndexEntry& e, const FoundChunk& f)
{
    if (!f.sizeDamaged) return Place{f.offset, f.size};
    const uint64_t end = e.offset + e.size;
    if (f.offset == e.offset && (end == f.end || end + 1 == f.end)) return Place{e.offset, e.size};
    return std::nullopt;
}

// Finds the chunks of the damaged entries of one run (those between two
// checked pictures) in the movie data between those pictures.
class Resolver {
public:
    Resolver(const FileReader& file, const std::vector<IndexEntry>& entries, const std::vector<Verdict>& verdicts,
             uint64_t moviBegin, int stream)
        : file_(file), entries_(entries), verdicts_(verdicts), moviBegin_(moviBegin), stream_(stream)
    {
    }

    std::optional<Place> resolve(size_t i)
    {
        if (i >= runEnd_) resolveRun(i);
        return places_[i - runBegin_];
    }

private:
    const FileReader& file_;
    const std::vector<IndexEntry>& entries_;
    const std::vector<Verdict>& verdicts_;
    uint64_t moviBegin_;
    int stream_;
    std::optional<BufferedReader> movieData_;
    std::vector<uint64_t> listed_;  // the checked pictures' offsets, sorted
    uint64_t walked_ = 0;
    size_t runBegin_ = 0, runEnd_ = 0;
    std::vector<std::optional<Place>> places_;  // of the run's entries, by index from runBegin_

    bool isPicture(size_t i) const { return verdicts_[i] == Verdict::Picture; }

    // After the picture before the run, before the picture after it.
    std::pair<uint64_t, uint64_t> stretchOf(size_t begin, size_t end) const
    {
        uint64_t from = moviBegin_, to = file_.size();
        for (size_t p = begin; p-- > 0;) {
            if (!isPicture(p)) continue;
            from = entries_[p].offset + entries_[p].size + (entries_[p].size & 1);
            break;
        }
        if (end < entries_.size()) to = entries_[end].offset - kHeader;
        return {from, to};
    }

    void resolveRun(size_t first)
    {
        runBegin_ = first;
        runEnd_ = first;
        while (runEnd_ < entries_.size() && !isPicture(runEnd_)) ++runEnd_;
        places_.assign(runEnd_ - runBegin_, std::nullopt);
        std::vector<size_t> damaged;
        for (size_t i = runBegin_; i < runEnd_; ++i)
            if (verdicts_[i] == Verdict::Damaged) damaged.push_back(i);
        const auto [from, to] = stretchOf(runBegin_, runEnd_);
        // An index out of file order would have the walks cover the file
        // again and again: twice over is all they get.
        if (from >= to || walked_ + (to - from) > 2 * file_.size()) return;
        walked_ += to - from;
        if (!movieData_) movieData_.emplace(file_);
        std::vector<FoundChunk> found = FindChunks(*movieData_, from, to, stream_);
        std::erase_if(found, [this](const FoundChunk& f) { return isListed(f.offset); });
        match(damaged, found);
    }

    bool isListed(uint64_t offset)
    {
        if (listed_.empty()) {
            for (size_t i = 0; i < entries_.size(); ++i)
                if (isPicture(i)) listed_.push_back(entries_[i].offset);
            std::sort(listed_.begin(), listed_.end());
        }
        return std::binary_search(listed_.begin(), listed_.end(), offset);
    }

    // First each entry whose own offset holds a chunk; then, where as many
    // chunks are left as entries, the others in order. Where the counts
    // differ nobody can tell which chunk is whose, and the others are lost.
    void match(const std::vector<size_t>& damaged, const std::vector<FoundChunk>& found)
    {
        std::vector<bool> taken(found.size()), placed(damaged.size());
        for (size_t d = 0; d < damaged.size(); ++d) {
            const IndexEntry& e = entries_[damaged[d]];
            // The walk found them in file order.
            auto at = std::lower_bound(found.begin(), found.end(), e.offset,
                                       [](const FoundChunk& f, uint64_t offset) { return f.offset < offset; });
            const size_t f = size_t(at - found.begin());
            if (at == found.end() || at->offset != e.offset || taken[f]) continue;
            taken[f] = placed[d] = true;
            places_[damaged[d] - runBegin_] = placeAt(e, *at);
        }
        const auto left = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), false); };
        if (left(taken) != left(placed)) return;
        for (size_t d = 0, f = 0; d < damaged.size(); ++d) {
            if (placed[d]) continue;
            while (taken[f]) ++f;
            places_[damaged[d] - runBegin_] = placeAt(entries_[damaged[d]], found[f++]);
        }
    }
};

bool addDamaged(ChunkCollector& chunks, const IndexEntry& e, const std::optional<Place>& place)
{
    if (place) return chunks.addIndexed(place->offset, place->size, e.keyframe);
    // A dropped frame points anywhere in some files: nothing shows it is more.
    if (e.size == 0) return chunks.addIndexed(e.offset, 0, e.keyframe);
    return chunks.addLost(e.offset, e.size, e.keyframe);
}

}  // namespace

bool AddCheckedEntries(const FileReader& file, const std::vector<IndexEntry>& entries, const StreamIndex& index,
                       ChunkCollector& chunks)
{
    const bool changes = chunks.takesPaletteChanges();
    std::vector<Verdict> verdicts = verdictsOf(file, entries, index.stream, changes, false);
    if (index.claimedFrames && framesOf(verdicts) != index.claimedFrames)
        verdicts = verdictsOf(file, entries, index.stream, changes, true);
    Resolver resolver(file, entries, verdicts, index.moviBegin, index.stream);
    for (size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        bool more = true;
        switch (verdicts[i]) {
        case Verdict::Picture: more = chunks.addIndexed(e.offset, e.size, e.keyframe); break;
        case Verdict::Change: more = chunks.addPaletteChange(e.offset, e.size, true); break;
        case Verdict::Foreign: break;
        case Verdict::Damaged: more = addDamaged(chunks, e, resolver.resolve(i)); break;
        }
        if (!more) return false;
    }
    return true;
}

}  // namespace decoder
