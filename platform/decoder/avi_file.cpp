#include "platform/decoder/avi_file.h"

#include "platform/decoder/decoder_error.h"

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

constexpr size_t kMaxFormatSize = 1 << 20;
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

struct Range {
    uint64_t begin, end;  // the contents of a list, after its type
};

class Parser {
public:
    explicit Parser(const FileReader& r) : r_(r) {}

    std::optional<VideoTrack> parse()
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
            uint64_t end = std::min<uint64_t>(at + 8 + uint64_t(le32(h + 4)), r_.size());
            walk({at + 12, end}, 0, true);
            at = end + (end & 1);
            first = false;
        }
        if (videoStrl_ < 0) return std::nullopt;
        buildChunks();
        return std::move(track_);
    }

private:
    const FileReader& r_;
    int strlCount_ = 0;
    int videoStrl_ = -1;
    VideoTrack track_;
    std::vector<uint8_t> superIndex_;
    std::vector<Range> movis_;
    std::optional<Range> idx1_;
    bool inVideoStrl_ = false;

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
                    inVideoStrl_ = false;
                    walk(inner, depth + 1, false);
                    ++strlCount_;
                    inVideoStrl_ = false;
                } else if (type == tag("hdrl") || type == tag("odml")) {
                    walk(inner, depth + 1, false);
                }
            } else if (id == tag("strh") && videoStrl_ < 0) {
                readStreamHeader(at + 8, dataEnd);
            } else if (id == tag("strf") && inVideoStrl_) {
                track_.format = readBytes(at + 8, dataEnd, kMaxFormatSize);
            } else if (id == tag("indx") && inVideoStrl_) {
                superIndex_ = readBytes(at + 8, dataEnd, 1 << 24);
            } else if (id == tag("idx1") && topLevel && !idx1_) {
                idx1_ = Range{at + 8, dataEnd};
            }
            at = at + 8 + size + (size & 1);
        }
    }

    void readStreamHeader(uint64_t from, uint64_t end)
    {
        uint8_t h[48] = {};
        if (end < from + 36 || !r_.readExact(from, h, size_t(std::min<uint64_t>(48, end - from)))) return;
        if (le32(h) != tag("vids")) return;
        videoStrl_ = strlCount_;
        inVideoStrl_ = true;
        track_.streamNumber = strlCount_;
        track_.handler = le32(h + 4);
        track_.scale = le32(h + 20);
        track_.rate = le32(h + 24);
        track_.length = le32(h + 32);
    }

    std::vector<uint8_t> readBytes(uint64_t from, uint64_t end, size_t cap)
    {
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
    void add(uint64_t dataOffset, uint32_t size, bool key)
    {
        bool cut = size > 0 && (dataOffset > r_.size() || r_.size() - dataOffset < size);
        if (cut) size = uint32_t(dataOffset > r_.size() ? 1 : std::max<uint64_t>(r_.size() - dataOffset, 1));
        track_.chunks.push_back({dataOffset, size, key, cut});
    }

    void buildChunks()
    {
        if (readOpenDmlIndex() || readIdx1()) {
            track_.keyframesKnown = true;
        } else {
            track_.chunks.clear();
            for (const Range& m : movis_) scan(m, 0);
        }
    }

    bool readOpenDmlIndex()
    {
        // AVISUPERINDEX: wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse,
        // dwChunkId, 3 reserved, then {qwOffset, dwSize, dwDuration} entries.
        if (superIndex_.size() < 24 || superIndex_[3] != 0 /* AVI_INDEX_OF_INDEXES */) return false;
        uint32_t entries = le32(&superIndex_[4]);
        entries = std::min<uint32_t>(entries, uint32_t((superIndex_.size() - 24) / 16));
        uint64_t budget = r_.size() / 8 + 1;  // no more entries than the file can hold
        for (uint32_t e = 0; e < entries; ++e) {
            uint64_t at = le64(&superIndex_[24 + 16 * e]);
            uint32_t id, size;
            if (!chunkHeaderAt(at, id, size)) return !track_.chunks.empty();
            uint8_t h[24];
            if (size < 24 || !r_.readExact(at + 8, h, 24) || h[3] != 1 /* AVI_INDEX_OF_CHUNKS */) continue;
            uint32_t n = std::min<uint32_t>(le32(h + 4), (size - 24) / 8);
            uint64_t base = le64(h + 12);
            std::vector<uint8_t> table(size_t(n) * 8);
            table.resize(r_.read(at + 8 + 24, table.data(), table.size()) / 8 * 8);
            for (size_t i = 0; i + 8 <= table.size(); i += 8) {
                if (track_.chunks.size() >= budget) return true;
                uint32_t off = le32(&table[i]), sz = le32(&table[i + 4]);
                add(base + off, sz & 0x7fffffffu, (sz & 0x80000000u) == 0);
            }
        }
        return !track_.chunks.empty();
    }

    bool readIdx1()
    {
        if (!idx1_ || movis_.empty()) return false;
        std::vector<uint8_t> table = readBytes(idx1_->begin, idx1_->end, size_t(idx1_->end - idx1_->begin));
        size_t n = table.size() / 16;
        // Offsets count from the "movi" fourcc in most files and from the start of
        // the file in some; the first video entry tells which.
        uint64_t base = movis_.front().begin - 4;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = &table[i * 16];
            if (!isVideoChunk(le32(e), track_.streamNumber) || (le32(e + 4) & kIndexList)) continue;
            uint32_t id, size;
            uint64_t off = le32(e + 8);
            if (chunkHeaderAt(base + off, id, size) && id == le32(e)) break;
            if (chunkHeaderAt(off, id, size) && id == le32(e)) base = 0;
            break;
        }
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* e = &table[i * 16];
            uint32_t flags = le32(e + 4);
            if (!isVideoChunk(le32(e), track_.streamNumber) || (flags & kIndexList)) continue;
            add(base + le32(e + 8) + 8, le32(e + 12), (flags & kIndexKeyframe) != 0);
            any = true;
        }
        return any;
    }

    void scan(Range range, int depth)
    {
        uint64_t at = range.begin;
        while (at + 8 <= range.end) {
            uint32_t id, size;
            if (!chunkHeaderAt(at, id, size)) return;
            if (id == tag("LIST") && depth < kMaxListDepth) {
                scan({at + 12, std::min<uint64_t>(at + 8 + uint64_t(size), range.end)}, depth + 1);
            } else if (isVideoChunk(id, track_.streamNumber)) {
                if (at + 8 + uint64_t(size) > r_.size()) return;  // cut off: the rest is gone
                add(at + 8, size, track_.chunks.empty());
            } else if (!printable(id)) {
                return;  // not a chunk header: the structure is lost from here on
            }
            at = at + 8 + uint64_t(size) + (size & 1);
        }
    }
};

uint32_t formatField(const std::vector<uint8_t>& f, size_t at, size_t width)
{
    if (f.size() < at + width) return 0;
    return width == 2 ? le16(&f[at]) : le32(&f[at]);
}

}  // namespace

int32_t VideoTrack::width() const { return int32_t(formatField(format, 4, 4)); }
int32_t VideoTrack::height() const { return int32_t(formatField(format, 8, 4)); }
uint16_t VideoTrack::bitCount() const { return uint16_t(formatField(format, 14, 2)); }
uint32_t VideoTrack::compression() const { return formatField(format, 16, 4); }
uint32_t VideoTrack::colorsUsed() const { return formatField(format, 32, 4); }
uint32_t VideoTrack::headerSize() const { return formatField(format, 0, 4); }

AviFile::AviFile(const std::string& path) : reader_(path)
{
    video_ = Parser(reader_).parse();
}

}  // namespace decoder
