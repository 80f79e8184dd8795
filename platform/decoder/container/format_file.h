#pragma once

// A file of a container other than AVI (MP4/MOV, Matroska/WebM, MPEG-TS,
// MPEG-PS), read through libavformat: its first video stream and its first
// sound stream, and the video stream's frame index, made at opening by
// demuxing the whole stream once (or taken from the index cache). Internal to
// the decoding core.

#include "platform/decoder/container/demuxer.h"
#include "platform/decoder/container/file_reader.h"
#include "platform/decoder/picture/orientation.h"
#include "platform/decoder/placement/frame_index.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace decoder {

struct CodecParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFree>;

// A stream as the layers above need it: who it is in the container, its codec's
// parameters and its clock.
struct FormatStream {
    int id = -1;  // the container's own number of it (track ID, PID)
    int index = -1;  // its place in the file's list of streams
    CodecParametersPtr parameters;
    AVRational timeBase{0, 1};
    AVRational averageRate{0, 1};  // frames a second on average; 0/1 when unknown
    AVRational sampleAspect{0, 1};
};

// What decodes have learnt about the file that the index could not tell:
// pictures as a decode from the start gives them (a hash of each), and the
// random-access points a decode showed not to be. Shared by every source on
// the file, on any thread.
class DecodeRecord {
public:
    explicit DecodeRecord(size_t frames) : hashes_(frames) {}
    std::optional<uint64_t> hash(int32_t frame) const;
    void record(int32_t frame, uint64_t hash);
    bool demoted(int32_t rank) const;
    void demote(int32_t rank);
    // Frames a decode from the start gave no picture (damage).
    bool missing(int32_t frame) const;
    void markMissing(int32_t frame);

private:
    mutable std::mutex mutex_;
    std::vector<std::optional<uint64_t>> hashes_;
    std::set<int32_t> demoted_;
    std::set<int32_t> missing_;
};

class FormatFile {
public:
    // For files whose timestamps cannot place their pictures: the rank of each
    // picture's packet in the order a decode from the start shows them.
    using DecodeOrder = std::function<std::vector<int32_t>(const FormatFile& file, size_t packets)>;

    // Throws NotAviError when the file is none of these containers, OpenError
    // when it is one that cannot be read (with the reason as a user would
    // want it), NoVideoError when it holds no video stream that can be read.
    FormatFile(std::shared_ptr<const FileReader> reader, const DecodeOrder& decodeOrder);
    ~FormatFile();

    const std::shared_ptr<const FileReader>& reader() const { return reader_; }
    const std::string& containerName() const { return container_; }
    const FormatStream& video() const { return video_; }
    const std::optional<FormatStream>& audio() const { return audio_; }
    Orientation orientation() const { return orientation_; }

    const FrameIndex& index() const { return *index_; }
    bool variableRate() const { return variableRate_; }
    DecodeRecord& record() const { return *record_; }

    // A demuxer of its own at the start of the file, reading only `stream`,
    // told apart by its place where the container gives its streams no ids
    // (Matroska numbers them all 0).
    std::unique_ptr<Demuxer> openDemuxer(const FormatStream& stream) const;

private:
    std::shared_ptr<const FileReader> reader_;
    std::string name_;  // the file-name part, which tells libavformat's probe the extension
    std::string container_;
    FormatStream video_;
    std::optional<FormatStream> audio_;
    Orientation orientation_;
    std::unique_ptr<const FrameIndex> index_;
    bool variableRate_ = false;
    std::unique_ptr<DecodeRecord> record_;

    void readStreams(const Demuxer& demuxer);
    void makeIndex(Demuxer& demuxer, const DecodeOrder& decodeOrder);
};

}  // namespace decoder
