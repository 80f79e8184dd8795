#include "platform/decoder/container/avi_file.h"

#include "platform/decoder/container/avi_index.h"
#include "platform/decoder/container/buffered_reader.h"
#include "platform/decoder/container/chunk_collector.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/picture/dib.h"
#include "platform/decoder/container/movi_scan.h"
#include "platform/decoder/container/riff.h"

#include <algorithm>
#include <new>

namespace decoder {
namespace {

using riff::le16;
using riff::le32;
using riff::tag;

constexpr size_t kMaxFormatSize = 1 << 20;
constexpr size_t kMostColours = 256;
constexpr size_t kMaxSuperIndexSize = 1 << 24;
constexpr int kMaxListDepth = 8;

struct Range {
    uint64_t begin, end;  // the contents of a list, after its type
};

// Where a chunk of `size` bytes at `at` ends inside `limit`. A size of 0 for a
// list, or one past the end of what holds it, is what a recorder leaves when
// it is cut off before it writes the real size: the list then runs to the end
// of what holds it.
uint64_t claimedEnd(uint64_t at, uint64_t size, uint64_t limit, bool list)
{
    const uint64_t end = at + 8 + size;
    if ((list && size < 4) || end > limit) return limit;
    return end;
}

class Parser {
public:
    explicit Parser(const FileReader& r) : r_(r), in_(r) {}

    void parse(std::optional<VideoTrack>& video, std::optional<AudioTrack>& audio)
    {
        const uint8_t* head = in_.at(0, 12);
        if (!head || le32(head) != tag("RIFF") || le32(head + 8) != tag("AVI "))
            throw NotAviError("not an AVI file");
        // The first RIFF, then any AVIX extensions that follow it.
        uint64_t at = 0;
        for (bool first = true;; first = false) {
            const uint8_t* h = in_.at(at, 12);
            if (!h || le32(h) != tag("RIFF") || (!first && le32(h + 8) != tag("AVIX"))) break;
            const uint64_t end = claimedEnd(at, le32(h + 4), r_.size(), true);
            walk({at + 12, end}, 0, true);
            at = end + (end & 1);
        }
        if (videoStrl_ >= 0) {
            buildChunks();
            video = std::move(track_);
        }
        if (audioStrl_ >= 0) {
            buildAudioChunks();
            audio = std::move(audioTrack_);
        }
    }

private:
    const FileReader& r_;
    BufferedReader in_;
    int strlCount_ = 0;
    int videoStrl_ = -1;
    VideoTrack track_;
    std::vector<uint8_t> superIndex_;
    // The first audio stream, read beside the video stream.
    int audioStrl_ = -1;
    AudioTrack audioTrack_;
    std::vector<uint8_t> audioSuperIndex_;
    std::vector<Range> movis_;
    std::optional<Idx1Table> idx1_;
    bool inVideoStrl_ = false;
    bool inAudioStrl_ = false;

    void walk(Range range, int depth, bool topLevel)
    {
        uint64_t at = range.begin;
        while (at + 8 <= range.end) {
            const uint8_t* h = in_.at(at, 12);
            if (!h && !(h = in_.at(at, 8))) return;
            const uint32_t id = le32(h);
            const uint64_t size = le32(h + 4);
            // Zeros or garbage: the structure ends here (a recorder's reserved
            // space is all zeros).
            if (!riff::printable(id)) return;
            const bool list = id == tag("LIST") && at + 12 <= range.end;
            const uint64_t dataEnd = claimedEnd(at, size, range.end, list);
            if (list && depth < kMaxListDepth)
                enterList(le32(h + 8), {at + 12, dataEnd}, depth);
            else
                readChunk(id, at, dataEnd, topLevel, at + 8 + size > range.end);
            at = dataEnd + (dataEnd & 1);
        }
    }

    void enterList(uint32_t type, Range inner, int depth)
    {
        if (type == tag("movi")) {
            movis_.push_back(inner);
        } else if (type == tag("strl")) {
            inVideoStrl_ = inAudioStrl_ = false;
            walk(inner, depth + 1, false);
            ++strlCount_;
            inVideoStrl_ = inAudioStrl_ = false;
        } else if (type == tag("hdrl") || type == tag("odml")) {
            walk(inner, depth + 1, false);
        }
    }

    void readChunk(uint32_t id, uint64_t at, uint64_t dataEnd, bool topLevel, bool cut)
    {
        if (id == tag("strh") && !inVideoStrl_ && !inAudioStrl_) {
            readStreamHeader(at + 8, dataEnd);
        } else if (id == tag("strf") && inVideoStrl_) {
            track_.format = readBytes(at + 8, dataEnd, kMaxFormatSize);
        } else if (id == tag("strf") && inAudioStrl_) {
            audioTrack_.format = readBytes(at + 8, dataEnd, kMaxFormatSize);
        } else if (id == tag("indx") && inVideoStrl_) {
            superIndex_ = readBytes(at + 8, dataEnd, kMaxSuperIndexSize);
        } else if (id == tag("indx") && inAudioStrl_) {
            audioSuperIndex_ = readBytes(at + 8, dataEnd, kMaxSuperIndexSize);
        } else if (id == tag("idx1") && topLevel && !idx1_) {
            idx1_ = Idx1Table{at + 8, dataEnd, cut};
        }
    }

    void readStreamHeader(uint64_t from, uint64_t end)
    {
        uint8_t h[48] = {};
        if (end < from + 36 || !r_.readExact(from, h, size_t(std::min<uint64_t>(48, end - from)))) return;
        if (le32(h) == tag("vids") && videoStrl_ < 0) {
            videoStrl_ = strlCount_;
            inVideoStrl_ = true;
            track_.streamNumber = strlCount_;
            track_.handler = le32(h + 4);
            track_.scale = le32(h + 20);
            track_.rate = le32(h + 24);
            track_.start = le32(h + 28);
            track_.claimedLength = le32(h + 32);
        } else if (le32(h) == tag("auds") && audioStrl_ < 0 && end >= from + 48) {
            audioStrl_ = strlCount_;
            inAudioStrl_ = true;
            audioTrack_.streamNumber = strlCount_;
            audioTrack_.scale = le32(h + 20);
            audioTrack_.rate = le32(h + 24);
            audioTrack_.start = le32(h + 28);
            audioTrack_.length = le32(h + 32);
            audioTrack_.sampleSize = le32(h + 44);
        }
    }

    std::vector<uint8_t> readBytes(uint64_t from, uint64_t end, size_t cap)
    {
        size_t n = size_t(std::min<uint64_t>(end - from, cap));
        std::vector<uint8_t> out(n);
        out.resize(r_.read(from, out.data(), n));
        return out;
    }

    // A stream's chunks from its OpenDML index, or else from its entries in idx1.
    IndexRead readIndex(const std::vector<uint8_t>& superIndex, int stream, riff::ChunkTest isChunk,
                        ChunkCollector& chunks, const IndexReading& reading)
    {
        const uint64_t moviBegin = movis_.empty() ? 0 : movis_.front().begin;
        IndexRead read = ReadOpenDmlIndex(in_, superIndex, stream, moviBegin, chunks, reading);
        if (read == IndexRead::None) chunks.dropPaletteChanges();  // placed before no frame: idx1 places them
        if (read == IndexRead::None && idx1_ && !movis_.empty())
            read = ReadIdx1(in_, *idx1_, moviBegin - 4, stream, chunks, isChunk, reading);
        return read;
    }

    // With no index at all: a stream's chunks as a scan of the movie data finds them.
    void scanAll(std::vector<ChunkRef>& into, int stream, riff::ChunkTest isChunk,
                 std::vector<PaletteChangeRef>* changes = nullptr)
    {
        into.clear();
        if (changes) changes->clear();
        ChunkCollector scanned(into, r_.size(), changes);
        if (!movis_.empty()) ScanMovieData(in_, movis_.front().begin, stream, scanned, isChunk);
    }

    // Only a stream with a palette has changes of it to collect.
    std::vector<PaletteChangeRef>* paletteChanges()
    {
        const uint16_t bits = track_.bitCount();
        return bits >= 1 && bits <= 8 ? &track_.paletteChanges : nullptr;
    }

    // The index gives the chunks; where it is missing or ends early, or the
    // header says the stream has no length, the movie data is scanned for
    // chunks that the index does not list, and the stream is as long as the
    // chunks found.
    void buildChunks()
    {
        ChunkCollector chunks(track_.chunks, r_.size(), paletteChanges());
        const uint32_t claimed = track_.claimedLength;
        const IndexReading checked{true, claimed, &audioSuperIndex_};
        const IndexRead read = readIndex(superIndex_, track_.streamNumber, riff::isVideoChunk, chunks, checked);
        track_.keyframesKnown = read != IndexRead::None;
        track_.recovered = read != IndexRead::Whole || claimed == 0 || chunks.count() < claimed;
        if (read == IndexRead::None) {
            scanAll(track_.chunks, track_.streamNumber, riff::isVideoChunk, paletteChanges());
        } else if (track_.recovered) {
            ScanMovieData(in_, chunks.end(), track_.streamNumber, chunks);
        }
        // An index written, a length of 0 and not one chunk: a finished file
        // that is empty, not one that was cut off.
        if (idx1_ && !idx1_->cut && claimed == 0 && track_.chunks.empty()) track_.recovered = false;
        track_.length = track_.recovered ? uint32_t(std::min<size_t>(track_.chunks.size(), UINT32_MAX)) : claimed;
    }

    // The sound's chunks by the same rules: its index, then a scan for what the
    // index does not list. Its length stays the header's; the chunks tell the
    // sound's own time line.
    void buildAudioChunks()
    {
        const int stream = audioTrack_.streamNumber;
        ChunkCollector chunks(audioTrack_.chunks, r_.size());
        const IndexRead read = readIndex(audioSuperIndex_, stream, riff::isAudioChunk, chunks, IndexReading{});
        if (read == IndexRead::None) {
            scanAll(audioTrack_.chunks, stream, riff::isAudioChunk);
        } else if (read == IndexRead::Cut) {
            ScanMovieData(in_, chunks.end(), stream, chunks, riff::isAudioChunk);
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

size_t VideoTrack::headerEnd() const
{
    const uint32_t size = headerSize();
    return size >= sizeof(BitmapInfoHeader) && size < format.size() ? size : sizeof(BitmapInfoHeader);
}

std::vector<uint32_t> VideoTrack::colourTable() const
{
    const uint16_t bits = bitCount();
    if (bits == 0 || bits > 8) return {};
    const size_t claimed = std::min<size_t>(colorsUsed() ? colorsUsed() : 1u << bits, kMostColours);
    const size_t at = headerEnd();
    const size_t held = format.size() > at ? (format.size() - at) / 4 : 0;
    std::vector<uint32_t> table(std::min(claimed, held));
    for (size_t i = 0; i < table.size(); ++i) table[i] = le32(&format[at + 4 * i]) & 0xffffff;
    return table;
}

uint16_t AudioTrack::formatTag() const { return uint16_t(formatField(format, 0, 2)); }
uint16_t AudioTrack::channels() const { return uint16_t(formatField(format, 2, 2)); }
uint32_t AudioTrack::samplesPerSec() const { return formatField(format, 4, 4); }
uint32_t AudioTrack::avgBytesPerSec() const { return formatField(format, 8, 4); }
uint16_t AudioTrack::blockAlign() const { return uint16_t(formatField(format, 12, 2)); }
uint16_t AudioTrack::bitsPerSample() const { return uint16_t(formatField(format, 14, 2)); }

std::vector<uint8_t> AudioTrack::extraData() const
{
    size_t size = std::min<size_t>(formatField(format, 16, 2), format.size() > 18 ? format.size() - 18 : 0);
    return size ? std::vector<uint8_t>(format.begin() + 18, format.begin() + 18 + long(size)) : std::vector<uint8_t>{};
}

AviFile::AviFile(const std::string& path) : reader_(path)
{
    try {
        Parser(reader_).parse(video_, audio_);
    } catch (const std::bad_alloc&) {
        throw OpenError("not enough memory to read " + path);
    }
}

}  // namespace decoder
