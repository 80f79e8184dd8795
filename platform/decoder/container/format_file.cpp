#include "platform/decoder/container/format_file.h"

#include "platform/decoder/container/media_data.h"
#include "platform/decoder/placement/index_cache.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/placement/random_access.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace decoder {
namespace {

// More packets than this are a hostile file, not a video: 2^25 frames are
// six days at 60 frames a second, and their index would take a gigabyte.
constexpr size_t kMostPackets = size_t(1) << 25;
// What of a sync sample tells whether it is a random-access point: its
// parameter sets, SEI and first slice header come first.
constexpr size_t kSyncSampleHeadBytes = 64 * 1024;

bool isPicture(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

FormatStream describe(const AVStream* st)
{
    FormatStream s;
    s.id = st->id;
    s.index = st->index;
    s.parameters.reset(avcodec_parameters_alloc());
    if (!s.parameters || avcodec_parameters_copy(s.parameters.get(), st->codecpar) < 0) throw std::bad_alloc();
    s.timeBase = st->time_base;
    s.averageRate = st->avg_frame_rate;
    s.sampleAspect = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    return s;
}

bool encrypted(const AVStream* st)
{
    const uint32_t tag = st->codecpar->codec_tag;
    return av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr) ||
           tag == MKTAG('e', 'n', 'c', 'v') || tag == MKTAG('d', 'r', 'm', 'i');
}

std::vector<uint8_t> extradataOf(const AVCodecParameters* p)
{
    if (!p->extradata || p->extradata_size <= 0) return {};
    return {p->extradata, p->extradata + p->extradata_size};
}

// Whether the frames' durations differ by more than the container's rounding.
bool ratesVary(const FrameIndex& index)
{
    int64_t least = INT64_MAX, most = 0;
    for (int32_t f = 1; f < index.frameCount(); ++f) {
        const int64_t a = index.packets()[size_t(index.sourceOf(f - 1))].pts;
        const int64_t b = index.packets()[size_t(index.sourceOf(f))].pts;
        if (a == kNoTimestamp || b == kNoTimestamp) return false;
        least = std::min(least, b - a);
        most = std::max(most, b - a);
    }
    return least != INT64_MAX && most - least > std::max<int64_t>(1, least / 50);
}

// A recording cut off mid-packet leaves its last packets short. An MP4's
// sample table says how long each sample is (the demuxer hands out what the
// file still holds of it); a transport stream is whole packets of 188 bytes
// (192 with the timecodes of M2TS), and a file that ends inside one ended
// inside its last picture. Those pictures are not whole. Where what is left
// of one reaches the decoder and fits its unit lengths, a decode from the
// start shows a damaged picture of it (kShownCut); samples that begin past the
// end the demuxer never hands out.
void markCutOff(std::vector<PacketEntry>& packets, const Demuxer& demuxer, const std::string& container,
                const FileReader& reader, const RandomAccessReader& starts)
{
    const uint64_t fileSize = reader.size();
    if (container == "MPEG-TS") {
        if (packets.empty() || fileSize % 188 == 0 || fileSize % 192 == 0) return;
        PacketEntry& last = packets.back();
        last.flags |= PacketEntry::kCutOff;
        if (!last.has(PacketEntry::kRefused)) last.flags |= PacketEntry::kShownCut;
        return;
    }
    if (container != "MP4" && container != "QuickTime") return;
    // The samples the end of the file cuts: those that begin inside it and end
    // past it (the demuxer reads no sample that begins past it).
    AVStream* st = demuxer.context()->streams[demuxer.streamIndex()];
    std::unordered_set<int64_t> cut;
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e && e->pos >= 0 && uint64_t(e->pos) < fileSize && uint64_t(e->pos) + uint64_t(e->size) > fileSize)
            cut.insert(e->pos);
    }
    std::vector<uint8_t> left;
    for (PacketEntry& p : packets) {
        if (p.pos < 0 || (!cut.count(p.pos) && uint64_t(p.pos) + uint64_t(p.size) <= fileSize)) continue;
        p.flags |= PacketEntry::kCutOff;
        if (uint64_t(p.pos) >= fileSize) continue;
        left.resize(size_t(std::min<uint64_t>(fileSize - uint64_t(p.pos), uint64_t(p.size))));
        left.resize(reader.read(uint64_t(p.pos), left.data(), left.size()));
        if (!left.empty() && starts.unitsFit(left.data(), left.size())) p.flags |= PacketEntry::kShownCut;
    }
}

// The sync flags of an MP4's samples, from its sample tables: with its media
// data not read, the packets' own flags are only what a parser made of zeros.
// Fragments add samples as they are read, so the table is looked at again
// for a sample it does not know yet.
class SyncSamples {
public:
    explicit SyncSamples(AVStream* stream) : stream_(stream) {}
    bool sync(int64_t pos)
    {
        auto it = byPosition_.find(pos);
        if (it == byPosition_.end()) {
            const int entries = avformat_index_get_entries_count(stream_);
            for (; seen_ < entries; ++seen_)
                if (const AVIndexEntry* e = avformat_index_get_entry(stream_, seen_))
                    byPosition_.emplace(e->pos, (e->flags & AVINDEX_KEYFRAME) != 0);
            it = byPosition_.find(pos);
        }
        return it != byPosition_.end() && it->second;
    }

private:
    AVStream* stream_;
    int seen_ = 0;
    std::unordered_map<int64_t, bool> byPosition_;
};

}  // namespace

std::optional<uint64_t> DecodeRecord::hash(int32_t frame) const
{
    std::lock_guard lock(mutex_);
    return frame >= 0 && size_t(frame) < hashes_.size() ? hashes_[size_t(frame)] : std::nullopt;
}

void DecodeRecord::record(int32_t frame, uint64_t hash)
{
    std::lock_guard lock(mutex_);
    if (frame >= 0 && size_t(frame) < hashes_.size()) hashes_[size_t(frame)] = hash;
}

bool DecodeRecord::demoted(int32_t rank) const
{
    std::lock_guard lock(mutex_);
    return demoted_.count(rank) > 0;
}

void DecodeRecord::demote(int32_t rank)
{
    std::lock_guard lock(mutex_);
    demoted_.insert(rank);
}

bool DecodeRecord::missing(int32_t frame) const
{
    std::lock_guard lock(mutex_);
    return missing_.count(frame) > 0;
}

void DecodeRecord::markMissing(int32_t frame)
{
    std::lock_guard lock(mutex_);
    missing_.insert(frame);
}

FormatFile::FormatFile(std::shared_ptr<const FileReader> reader, const DecodeOrder& decodeOrder)
    : reader_(std::move(reader))
{
    const std::string& path = reader_->identity().path;
    name_ = path.substr(path.find_last_of('/') + 1);
    std::unique_ptr<Demuxer> demuxer;
    try {
        demuxer = std::make_unique<Demuxer>(reader_, name_, true);
    } catch (const NotAviError&) {
        throw;
    } catch (const OpenError&) {
        // An MP4 from a recorder that died before it wrote its index (the moov
        // box, written last) has its pictures but nothing to find them by.
        throw OpenError("the file's index (its moov box) is missing or damaged: the recording was cut off "
                        "before it was finished, and the file cannot be read");
    }
    container_ = demuxer->containerName();
    readStreams(*demuxer);
    makeIndex(*demuxer, decodeOrder);
    record_ = std::make_unique<DecodeRecord>(size_t(index_->frameCount()));
}

FormatFile::~FormatFile() = default;

void FormatFile::readStreams(const Demuxer& demuxer)
{
    const AVFormatContext* c = demuxer.context();
    const AVStream* video = nullptr;
    const AVStream* sound = nullptr;
    for (unsigned i = 0; i < c->nb_streams; ++i) {
        const AVStream* st = c->streams[i];
        if (!video && isPicture(st)) video = st;
        if (!sound && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) sound = st;
    }
    if (!video) throw NoVideoError("no video stream");
    if (encrypted(video)) throw NoVideoError("the video stream is encrypted");
    if (!avcodec_find_decoder(video->codecpar->codec_id)) throw NoVideoError("no decoder for the video stream");
    video_ = describe(video);
    if (sound && !encrypted(sound)) audio_ = describe(sound);
    orientation_ = OrientationOf(
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
}

void FormatFile::makeIndex(Demuxer& demuxer, const DecodeOrder& decodeOrder)
{
    if (std::optional<FrameIndex> cached = LoadIndex(reader_->identity())) {
        index_ = std::make_unique<const FrameIndex>(std::move(*cached));
    } else {
        demuxer.keepOnly(video_.id, video_.index);
        const RandomAccessReader starts(video_.parameters->codec_id, extradataOf(video_.parameters.get()));
        // An MP4's sample tables give every packet's place, size, timestamps and
        // sync flag: its samples need not be read, but for the first bytes of the
        // sync samples, which tell whether they are random-access points.
        const bool sampleTables = container_ == "MP4" || container_ == "QuickTime";
        if (sampleTables) demuxer.skipReadsWithin(MediaDataRanges(*reader_));
        SyncSamples syncSamples(demuxer.context()->streams[demuxer.streamIndex()]);
        std::vector<uint8_t> head;
        std::vector<PacketEntry> packets;
        PacketPtr packet(av_packet_alloc());
        if (!packet) throw std::bad_alloc();
        while (packets.size() < kMostPackets && demuxer.next(packet.get())) {
            // Common encryption leaves the container's structure readable and
            // every picture scrambled: decoded, it would give garbage stills.
            if (av_packet_get_side_data(packet.get(), AV_PKT_DATA_ENCRYPTION_INFO, nullptr))
                throw NoVideoError("the video stream is encrypted");
            PacketEntry e;
            e.pts = packet->pts == AV_NOPTS_VALUE ? kNoTimestamp : packet->pts;
            e.dts = packet->dts == AV_NOPTS_VALUE ? kNoTimestamp : packet->dts;
            e.pos = packet->pos;
            e.size = packet->size;
            const bool key = sampleTables ? syncSamples.sync(packet->pos) : (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (key) e.flags |= PacketEntry::kKey;
            if (packet->flags & AV_PKT_FLAG_DISCARD) e.flags |= PacketEntry::kDiscard;
            bool randomAccess = false;
            if (!sampleTables) {
                randomAccess = starts.randomAccess(packet->data, size_t(packet->size), key);
                if (!starts.unitsFit(packet->data, size_t(packet->size))) e.flags |= PacketEntry::kRefused;
            } else if (key && e.pos >= 0) {
                head.resize(std::min<size_t>(size_t(e.size), kSyncSampleHeadBytes));
                head.resize(reader_->read(uint64_t(e.pos), head.data(), head.size()));
                randomAccess = starts.randomAccess(head.data(), head.size(), key);
            }
            if (randomAccess) e.flags |= PacketEntry::kRandomAccess;
            packets.push_back(e);
        }
        markCutOff(packets, demuxer, container_, *reader_, starts);
        std::optional<FrameIndex> byTime = FrameIndex::byTimestamps(packets);
        if (byTime) {
            index_ = std::make_unique<const FrameIndex>(std::move(*byTime));
        } else {
            const size_t count = packets.size();
            index_ = std::make_unique<const FrameIndex>(FrameIndex::byDecoding(std::move(packets), decodeOrder(*this, count)));
        }
        SaveIndex(reader_->identity(), *index_);
    }
    variableRate_ = ratesVary(*index_);
}

std::unique_ptr<Demuxer> FormatFile::openDemuxer(const FormatStream& stream) const
{
    auto demuxer = std::make_unique<Demuxer>(reader_, name_, false);
    demuxer->keepOnly(stream.id, stream.index);
    return demuxer;
}

}  // namespace decoder
