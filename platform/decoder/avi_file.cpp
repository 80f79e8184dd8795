/*
 * Turns the RIFF structure of an AVI file into chunk lists for its first video stream and its
 * first audio stream. The headers are walked first, which collects the stream formats and notes
 * where the movi lists and the idx1 index lie. Chunks are gathered only after that, because idx1
 * usually follows the data it describes. Each stream takes its chunks from its OpenDML index, else
 * from idx1, else from a scan of the movi lists. The track getters decode their values from the
 * stored format bytes at each call.
 */
#include "platform/decoder/avi_file.h"

#include "platform/decoder/decoder_error.h"

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

// Packs the characters in the order le32 reads them, first one lowest, so the two can be compared:
// "RIFF" gives 0x46464952.
constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

constexpr size_t kMaxFormatSize = 1 << 20;
// Bounds the recursion of walk and scan; a LIST at this depth is stepped over like an unknown
// chunk.
constexpr int kMaxListDepth = 8;
constexpr uint32_t kIndexKeyframe = 0x10;  // AVIIF_KEYFRAME
constexpr uint32_t kIndexList = 0x01;      // AVIIF_LIST

// "00dc" -> 0; -1 when the first two characters are not digits.
int streamOfChunk(uint32_t id)
{
    int a = int(id & 0xff) - '0', b = int((id >> 8) & 0xff) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
    return a * 10 + b;
}

// Separates a plausible chunk id from stray bytes: scan steps over an unknown id such as "JUNK"
// but gives up on an unprintable one.
bool printable(uint32_t id)
{
    for (int i = 0; i < 4; ++i) {
        unsigned c = (id >> (8 * i)) & 0xff;
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

bool isVideoChunk(uint32_t id, int stream)
{
    if (streamOfChunk(id) != stream) return false;
    char c = char((id >> 16) & 0xff), d = char((id >> 24) & 0xff);
    return (c == 'd' && (d == 'c' || d == 'b')) || (c == 'i' && d == 'v');
}

bool isAudioChunk(uint32_t id, int stream)
{
    return streamOfChunk(id) == stream && char((id >> 16) & 0xff) == 'w' && char((id >> 24) & 0xff) == 'b';
}

// For a list too short to hold its type, end lies before begin; walk and scan then find no room
// for a chunk header and do nothing.
struct Range {
    uint64_t begin, end;  // the contents of a list, after its type
};

// One stream the parser collects chunks for: the first video stream, or the
// first audio stream.
struct Target {
    int strl = -1;  // the stream's number, -1 while none was found
    bool (*isChunk)(uint32_t id, int stream);
    std::vector<uint8_t> superIndex;
    std::vector<ChunkRef>* chunks;
    bool scanned = false;  // the chunks came from a scan, not an index

    bool found() const { return strl >= 0; }
    // The test of found() matters: the -1 of a missing stream would equal the -1 that
    // streamOfChunk returns for an id without digits.
    bool owns(uint32_t id) const { return found() && isChunk(id, strl); }
};

class Parser {
public:
    explicit Parser(const FileReader& r) : r_(r) {}

    void parse(std::optional<VideoTrack>& video, std::optional<AudioTrack>& audio)
    {
        uint8_t head[12];
        if (!r_.readExact(0, head, 12) || le32(head) != tag("RIFF") || le32(head + 8) != tag("AVI "))
            throw NotAviError("not an AVI file");
        // The first RIFF, then any AVIX extensions that follow it.
        uint64_t at = 0;
        bool first = true;
        while (at + 12 <= r_.size()) {
            uint8_t h[12];
            if (!r_.readExact(at, h, 12) || le32(h) != tag("RIFF")) break;
            uint32_t form = le32(h + 8);
            if (!first && form != tag("AVIX")) break;
            // A size that overruns the file is clipped, so a truncated file is still read as far
            // as it goes. The end is at least at + 8, so the loop advances even on a size of 0.
            uint64_t end = std::min<uint64_t>(at + 8 + uint64_t(le32(h + 4)), r_.size());
            walk({at + 12, end}, 0, true);
            at = end + (end & 1);
            first = false;
        }
        buildChunks();
        if (video_.found()) {
            // A scan marks just the first chunk as a keyframe, which says nothing about the later
            // ones; an index carries a flag per chunk.
            track_.keyframesKnown = !video_.scanned;
            video = std::move(track_);
        }
        if (audio_.found()) audio = std::move(audioTrack_);
    }

private:
    const FileReader& r_;
    int strlCount_ = 0;
    VideoTrack track_;
    AudioTrack audioTrack_;
    // Both targets point into the tracks of this same object, so a Parser must not be copied or
    // moved, and the tracks are handed out only after the chunks are built.
    Target video_{-1, isVideoChunk, {}, &track_.chunks};
    Target audio_{-1, isAudioChunk, {}, &audioTrack_.chunks};
    Target* inStrl_ = nullptr;  // the stream whose strl is being read, if it is one of ours
    std::vector<Range> movis_;
    std::optional<Range> idx1_;

    // Collects what the headers hold and notes movi lists without entering them. Inside a strl
    // list, strh has to come before strf and indx: it sets inStrl_, which decides where their
    // contents go, and while that is null they are skipped.
    void walk(Range range, int depth, bool topLevel)
    {
        uint64_t at = range.begin;
        while (at + 8 <= range.end) {
            uint8_t h[12];
            if (!r_.readExact(at, h, 8)) return;
            uint32_t id = le32(h);
            uint64_t size = le32(h + 4);
            uint64_t dataEnd = std::min(at + 8 + size, range.end);
            if (id == tag("LIST") && depth < kMaxListDepth && at + 12 <= range.end && r_.readExact(at + 8, h + 8, 4)) {
                uint32_t type = le32(h + 8);
                Range inner{at + 12, dataEnd};
                if (type == tag("movi")) {
                    movis_.push_back(inner);
                } else if (type == tag("strl")) {
                    inStrl_ = nullptr;
                    walk(inner, depth + 1, false);
                    // Counted after the list and for streams of every kind, so that strh sees its
                    // own number from 0. With video first and audio second they get 0 and 1,
                    // matching chunk ids "00dc" and "01wb".
                    ++strlCount_;
                    inStrl_ = nullptr;
                } else if (type == tag("hdrl") || type == tag("odml")) {
                    walk(inner, depth + 1, false);
                }
            } else if (id == tag("strh") && !inStrl_) {
                readStreamHeader(at + 8, dataEnd);
            } else if (id == tag("strf") && inStrl_) {
                std::vector<uint8_t> format = readBytes(at + 8, dataEnd, kMaxFormatSize);
                (inStrl_ == &video_ ? track_.format : audioTrack_.format) = std::move(format);
            } else if (id == tag("indx") && inStrl_) {
                inStrl_->superIndex = readBytes(at + 8, dataEnd, 1 << 24);
            } else if (id == tag("idx1") && topLevel && !idx1_) {
                idx1_ = Range{at + 8, dataEnd};
            }
            // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14. The sum is
            // 64-bit, so a huge size ends the loop instead of wrapping.
            at = at + 8 + size + (size & 1);
        }
    }

    void readStreamHeader(uint64_t from, uint64_t end)
    {
        uint8_t h[48] = {};
        // The length field ends at byte 36, which is enough for video; audio needs all 48 because
        // its sample size sits at 44. A second stream of a kind already found leaves inStrl_ null,
        // so its format and index are passed over.
        if (end < from + 36 || !r_.readExact(from, h, size_t(std::min<uint64_t>(48, end - from)))) return;
        if (le32(h) == tag("vids") && !video_.found()) {
            inStrl_ = &video_;
            track_.streamNumber = video_.strl = strlCount_;
            track_.handler = le32(h + 4);
            track_.scale = le32(h + 20);
            track_.rate = le32(h + 24);
            track_.start = le32(h + 28);
            track_.length = le32(h + 32);
        } else if (le32(h) == tag("auds") && !audio_.found() && end >= from + 48) {
            inStrl_ = &audio_;
            audioTrack_.streamNumber = audio_.strl = strlCount_;
            audioTrack_.scale = le32(h + 20);
            audioTrack_.rate = le32(h + 24);
            audioTrack_.start = le32(h + 28);
            audioTrack_.length = le32(h + 32);
            audioTrack_.sampleSize = le32(h + 44);
        }
    }

    std::vector<uint8_t> readBytes(uint64_t from, uint64_t end, size_t cap)
    {
        // The end must not lie before from, since the difference is unsigned. The result is
        // shorter than asked when the file yields fewer bytes.
        size_t n = size_t(std::min<uint64_t>(end - from, cap));
        std::vector<uint8_t> out(n);
        out.resize(r_.read(from, out.data(), n));
        return out;
    }

    bool chunkHeaderAt(uint64_t at, uint32_t& id, uint32_t& size) const
    {
        uint8_t h[8];
        if (!r_.readExact(at, h, 8)) return false;
        id = le32(h);
        size = le32(h + 4);
        return true;
    }

    // A chunk that runs past the end of the file keeps its position, and its
    // frame reads as undecodable; its size never claims more than the file has.
    void add(Target& t, uint64_t dataOffset, uint32_t size, bool key)
    {
        bool cut = size > 0 && (dataOffset > r_.size() || r_.size() - dataOffset < size);
        // The size never drops to 0, which would make the chunk look empty. In a file of 1000
        // bytes, 300 bytes at 900 become 100, and 300 bytes at 1200 become 1.
        if (cut) size = uint32_t(dataOffset > r_.size() ? 1 : std::max<uint64_t>(r_.size() - dataOffset, 1));
        t.chunks->push_back({dataOffset, size, key, cut});
    }

    // The fallback works per stream, so audio may be scanned while video keeps its index. A
    // further source is tried only for a stream with no chunks yet, so one list never mixes two
    // sources.
    void buildChunks()
    {
        std::vector<Target*> unindexed;
        for (Target* t : {&video_, &audio_})
            if (t->found() && !readOpenDmlIndex(*t)) unindexed.push_back(t);
        if (!unindexed.empty()) readIdx1(unindexed);
        std::vector<Target*> toScan;
        for (Target* t : unindexed)
            if (t->chunks->empty()) toScan.push_back(t);
        if (toScan.empty()) return;
        for (Target* t : toScan) t->scanned = true;
        for (const Range& m : movis_) scan(m, 0, toScan);
    }

    // Returns false exactly when no chunk was taken, which lets readIdx1 start on an empty list.
    // An unreadable sub-index header ends the reading but keeps the chunks gathered before it.
    bool readOpenDmlIndex(Target& t)
    {
        // AVISUPERINDEX: wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse,
        // dwChunkId, 3 reserved, then {qwOffset, dwSize, dwDuration} entries.
        const std::vector<uint8_t>& super = t.superIndex;
        if (super.size() < 24 || super[3] != 0 /* AVI_INDEX_OF_INDEXES */) return false;
        uint32_t entries = le32(&super[4]);
        entries = std::min<uint32_t>(entries, uint32_t((super.size() - 24) / 16));
        uint64_t budget = r_.size() / 8 + 1;  // no more entries than the file can hold
        for (uint32_t e = 0; e < entries; ++e) {
            uint64_t at = le64(&super[24 + 16 * e]);
            uint32_t id, size;
            if (!chunkHeaderAt(at, id, size)) return !t.chunks->empty();
            uint8_t h[24];
            if (size < 24 || !r_.readExact(at + 8, h, 24) || h[3] != 1 /* AVI_INDEX_OF_CHUNKS */) continue;
            uint32_t n = std::min<uint32_t>(le32(h + 4), (size - 24) / 8);
            uint64_t base = le64(h + 12);
            std::vector<uint8_t> table(size_t(n) * 8);
            table.resize(r_.read(at + 8 + 24, table.data(), table.size()) / 8 * 8);
            for (size_t i = 0; i + 8 <= table.size(); i += 8) {
                if (t.chunks->size() >= budget) return true;
                uint32_t off = le32(&table[i]), sz = le32(&table[i + 4]);
                // The top bit of the size marks a chunk that is not a keyframe: 0x80000400 is a
                // 1024-byte non-key chunk. The offset already points at the data, so no header
                // length is added.
                add(t, base + off, sz & 0x7fffffffu, (sz & 0x80000000u) == 0);
            }
        }
        return !t.chunks->empty();
    }

    void readIdx1(const std::vector<Target*>& targets)
    {
        if (!idx1_ || movis_.empty()) return;
        std::vector<uint8_t> table = readBytes(idx1_->begin, idx1_->end, size_t(idx1_->end - idx1_->begin));
        size_t n = table.size() / 16;
        auto targetOf = [&](uint32_t id) -> Target* {
            for (Target* t : targets)
                if (t->owns(id)) return t;
            return nullptr;
        };
        // Offsets count from the "movi" fourcc in most files and from the start of
        // the file in some; the first entry of ours tells which.
        uint64_t base = movis_.front().begin - 4;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = &table[i * 16];
            if (!targetOf(le32(e)) || (le32(e + 4) & kIndexList)) continue;
            uint32_t id, size;
            uint64_t off = le32(e + 8);
            // With the movi fourcc at 2048, a chunk header at 2052 is listed as 4 in the first
            // form and as 2052 in the second. If neither place holds the entry's id, the movi base
            // stays.
            if (chunkHeaderAt(base + off, id, size) && id == le32(e)) break;
            if (chunkHeaderAt(off, id, size) && id == le32(e)) base = 0;
            break;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = &table[i * 16];
            uint32_t flags = le32(e + 4);
            Target* t = targetOf(le32(e));
            if (!t || (flags & kIndexList)) continue;
            // Here the offset points at the chunk's header, so 8 more bytes lead to its data.
            add(*t, base + le32(e + 8) + 8, le32(e + 12), (flags & kIndexKeyframe) != 0);
        }
    }

    void scan(Range range, int depth, const std::vector<Target*>& targets)
    {
        uint64_t at = range.begin;
        while (at + 8 <= range.end) {
            uint32_t id, size;
            if (!chunkHeaderAt(at, id, size)) return;
            Target* t = nullptr;
            for (Target* candidate : targets)
                if (candidate->owns(id)) t = candidate;
            if (id == tag("LIST") && depth < kMaxListDepth) {
                scan({at + 12, std::min<uint64_t>(at + 8 + uint64_t(size), range.end)}, depth + 1, targets);
            } else if (t) {
                // Measured against the file and not the list, so a chunk that overruns its list's
                // stated size is still taken.
                if (at + 8 + uint64_t(size) > r_.size()) return;  // cut off: the rest is gone
                add(*t, at + 8, size, t->chunks->empty());
            } else if (!printable(id)) {
                // Ends this list only; a caller scanning an enclosing list carries on after it.
                return;  // not a chunk header: the structure is lost from here on
            }
            at = at + 8 + uint64_t(size) + (size & 1);
        }
    }
};

// Gives 0 for a field the format is too short to hold, so a stream without strf reads as zeros in
// the getters below.
uint32_t formatField(const std::vector<uint8_t>& f, size_t at, size_t width)
{
    if (f.size() < at + width) return 0;
    return width == 2 ? le16(&f[at]) : le32(&f[at]);
}

}  // namespace

// The offsets are those of BITMAPINFOHEADER, where width and height are signed and a negative
// height means rows stored top-down.
int32_t VideoTrack::width() const { return int32_t(formatField(format, 4, 4)); }
int32_t VideoTrack::height() const { return int32_t(formatField(format, 8, 4)); }
uint16_t VideoTrack::bitCount() const { return uint16_t(formatField(format, 14, 2)); }
uint32_t VideoTrack::compression() const { return formatField(format, 16, 4); }
uint32_t VideoTrack::colorsUsed() const { return formatField(format, 32, 4); }
uint32_t VideoTrack::headerSize() const { return formatField(format, 0, 4); }

uint16_t AudioTrack::formatTag() const { return uint16_t(formatField(format, 0, 2)); }
uint16_t AudioTrack::channels() const { return uint16_t(formatField(format, 2, 2)); }
uint32_t AudioTrack::samplesPerSec() const { return formatField(format, 4, 4); }
uint32_t AudioTrack::avgBytesPerSec() const { return formatField(format, 8, 4); }
uint16_t AudioTrack::blockAlign() const { return uint16_t(formatField(format, 12, 2)); }
uint16_t AudioTrack::bitsPerSample() const { return uint16_t(formatField(format, 14, 2)); }

std::vector<uint8_t> AudioTrack::extraData() const
{
    // The claimed size at offset 16 is limited to the bytes present after offset 18: a 30-byte
    // format claiming 20 yields 12.
    size_t size = std::min<size_t>(formatField(format, 16, 2), format.size() > 18 ? format.size() - 18 : 0);
    return size ? std::vector<uint8_t>(format.begin() + 18, format.begin() + 18 + long(size)) : std::vector<uint8_t>{};
}

AviFile::AviFile(const std::string& path) : reader_(path)
{
    Parser(reader_).parse(video_, audio_);
}

}  // namespace decoder
