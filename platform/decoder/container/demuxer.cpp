/*
 * Runs libavformat's demuxers on the shared file reader through a custom byte stream. Opening
 * probes the container, accepts it only if it is on the short list, and then opens it with the
 * access to other resources refused. After keepOnly() has chosen a stream, next() returns that
 * stream's packets alone, from wherever the last seek left the position. The choice is made again
 * whenever the file's list of streams grows. Each demuxer has its own position and buffer, so only
 * the reader is shared.
 */
#include "platform/decoder/container/demuxer.h"

#include "platform/decoder/decoder_error.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
// The demuxers of the containers the core reads through libavformat, by the
// names libavformat gives them. No other demuxer ever sees the file: some
// would open other files or addresses the file names (playlists, concat lists).
constexpr const char* kDemuxers = "mov,matroska,mpegts,mpeg";
// What a demuxer's probe must score for the file to count as its container;
// below it a few bytes merely happened to look like one.
constexpr int kLeastProbeScore = AVPROBE_SCORE_EXTENSION / 2;

// Installed as the context's io_open, through which demuxers ask for further files. Each such
// request gets an error.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

void FormatContextClose::operator()(AVFormatContext* c) const { avformat_close_input(&c); }

// The byte stream a demuxer reads: the shared reader at a position of its own.
struct Demuxer::Io {
    std::shared_ptr<const FileReader> reader;
    uint64_t position = 0;
    AVIOContext* avio = nullptr;
    std::vector<Range> skipped;  // ascending, apart

    explicit Io(std::shared_ptr<const FileReader> r) : reader(std::move(r))
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) throw std::bad_alloc();
        // The callbacks get this object's address, so it must not move while avio lives; Demuxer
        // holds it by pointer for that. The missing write callback makes the stream read-only.
        avio = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Io::read, nullptr, &Io::seek);
        if (!avio) {
            // The destructor does not run when the constructor throws, so the buffer has to be
            // freed here.
            av_free(buffer);
            throw std::bad_alloc();
        }
    }
    ~Io()
    {
        av_freep(&avio->buffer);  // avio may have replaced the buffer it was given
        avio_context_free(&avio);
    }

    bool skips(uint64_t from, size_t size) const
    {
        // Finds the first range that ends after `from`, the only one that can hold it as they are
        // sorted and apart. With ranges 100 to 200 and 300 to 400, a read of 50 bytes at 320 is
        // skipped, while one of 100 bytes there passes the end and is done.
        auto it = std::upper_bound(skipped.begin(), skipped.end(), from,
                                   [](uint64_t at, const Range& r) { return at < r.end; });
        return it != skipped.end() && it->begin <= from && from + size <= it->end;
    }

    static int read(void* opaque, uint8_t* into, int size)
    {
        auto* io = static_cast<Io*>(opaque);
        if (size > 0 && io->skips(io->position, size_t(size))) {
            std::memset(into, 0, size_t(size));
            // The position moves as if the bytes had been read, so later reads and relative seeks
            // stay right.
            io->position += uint64_t(size);
            return size;
        }
        const size_t got = io->reader->read(io->position, into, size_t(size));
        io->position += got;
        // libavformat expects AVERROR_EOF at the end, not 0. A read error that yields no bytes
        // looks the same to it.
        return got ? int(got) : AVERROR_EOF;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* io = static_cast<Io*>(opaque);
        const int64_t size = int64_t(io->reader->size());
        int64_t to;
        // AVSEEK_FORCE is a flag that may be added to any mode. AVSEEK_SIZE asks for the size and
        // leaves the position alone.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = int64_t(io->position) + offset; break;
        case SEEK_END: to = size + offset; break;
        default: return AVERROR(EINVAL);
        }
        if (to < 0) return AVERROR(EINVAL);
        io->position = uint64_t(to);
        return to;
    }
};

Demuxer::Demuxer(std::shared_ptr<const FileReader> reader, const std::string& name, bool probe)
    : io_(std::make_unique<Io>(std::move(reader)))
{
    const AVInputFormat* format = nullptr;
    // Probing puts the bytes it read back into avio, so the opening below still starts at the
    // beginning of the file.
    const int score = av_probe_input_buffer2(io_->avio, &format, name.c_str(), nullptr, 0, 0);
    if (score < kLeastProbeScore || !format || !av_match_list(format->name, kDemuxers, ','))
        throw NotAviError("not a video file of a kind the program reads (AVI, MP4, MOV, Matroska, WebM, MPEG-TS, MPEG-PS)");

    AVFormatContext* c = avformat_alloc_context();
    if (!c) throw std::bad_alloc();
    c->pb = io_->avio;
    // Tells libavformat that the byte stream is not its own: closing the context leaves avio for
    // Io to free.
    c->flags |= AVFMT_FLAG_CUSTOM_IO;
    c->io_open = refuseOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = avformat_open_input(&c, name.c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0) throw OpenError("the file cannot be read as " + std::string(format->name));  // c is freed
    // Owned from here on, so a throw on the next line still closes the context, and before io_
    // goes, since members are destroyed in reverse order.
    format_.reset(c);
    if (probe && avformat_find_stream_info(c, nullptr) < 0) throw OpenError("the file's streams cannot be read");
}

// The context still points at the byte stream in io_, so it is closed first.
Demuxer::~Demuxer() { format_.reset(); }

std::string Demuxer::containerName() const
{
    const std::string name = format_->iformat->name;
    // libavformat's name for this demuxer is a list of short names starting with "mov", hence the
    // test of the beginning only.
    if (name.starts_with("mov")) {
        // The brand tells a QuickTime movie from the ISO family (MP4, 3GP).
        const AVDictionaryEntry* brand = av_dict_get(format_->metadata, "major_brand", nullptr, 0);
        return brand && std::strncmp(brand->value, "qt", 2) == 0 ? "QuickTime" : "MP4";
    }
    if (name.starts_with("matroska")) {
        const AVDictionaryEntry* doc = av_dict_get(format_->metadata, "DOCTYPE", nullptr, 0);
        return doc && std::strcmp(doc->value, "webm") == 0 ? "WebM" : "Matroska";
    }
    if (name == "mpegts") return "MPEG-TS";
    return "MPEG-PS";
}

void Demuxer::skipReadsWithin(std::vector<Range> ranges)
{
    // skips() searches by halves and needs this order. Overlapping ranges are not merged: the
    // caller keeps them apart.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    io_->skipped = std::move(ranges);
}

void Demuxer::keepOnly(int streamId, int index)
{
    keptId_ = streamId;
    keptIndex_ = index;
    discardOthers();
}

void Demuxer::discardOthers()
{
    const unsigned count = format_->nb_streams;
    index_ = -1;
    // The index counts only if the stream there has the wanted id. With three streams of id 0,
    // index 2 keeps the third and index -1 the first.
    if (keptIndex_ >= 0 && unsigned(keptIndex_) < count && format_->streams[keptIndex_]->id == keptId_) index_ = keptIndex_;
    for (unsigned i = 0; i < count && index_ < 0; ++i)
        if (format_->streams[i]->id == keptId_) index_ = int(i);
    for (unsigned i = 0; i < count; ++i) format_->streams[i]->discard = int(i) == index_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

bool Demuxer::next(AVPacket* into)
{
    for (;;) {
        // av_read_frame does not release what the packet held, so each round does. The caller's
        // previous packet is gone after this call.
        av_packet_unref(into);
        const unsigned streamsBefore = format_->nb_streams;
        if (av_read_frame(format_.get(), into) < 0) return false;
        // Streams may appear as the file is read (a transport stream's tables).
        if (format_->nb_streams != streamsBefore) discardOthers();
        if (into->stream_index == index_ && index_ >= 0) return true;
    }
}

bool Demuxer::seekTimestamp(int64_t timestamp)
{
    if (index_ < 0) return false;
    // The timestamp is both target and upper limit, so the seek never aims past it.
    return avformat_seek_file(format_.get(), index_, INT64_MIN, timestamp, timestamp, 0) >= 0;
}

bool Demuxer::seekByte(int64_t pos)
{
    return avformat_seek_file(format_.get(), -1, INT64_MIN, pos, pos, AVSEEK_FLAG_BYTE) >= 0;
}

bool Demuxer::seekStart()
{
    // Some demuxers refuse to seek by bytes. For those the earliest timestamp is asked for, which
    // needs a kept stream.
    if (avformat_seek_file(format_.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) >= 0) return true;
    return index_ >= 0 && avformat_seek_file(format_.get(), index_, INT64_MIN, INT64_MIN, INT64_MIN, 0) >= 0;
}

}  // namespace decoder
