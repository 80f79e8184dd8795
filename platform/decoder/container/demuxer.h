#pragma once

// libavformat's demuxers over the core's own file reader, for the containers
// other than AVI. Internal to the decoding core.

#include "platform/decoder/container/file_reader.h"
#include "platform/decoder/ffmpeg_util.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace decoder {

struct FormatContextClose {
    void operator()(AVFormatContext* c) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextClose>;

// One reading position in a file: a demuxer of its own over the shared reader,
// which reads only that file. Nothing it reads can make it open anything else
// (playlists, references to other files, network addresses): only the
// demuxers of the containers the core reads are allowed, and every attempt to
// open another resource is refused. Not thread-safe; several demuxers on one
// reader may run on several threads.
class Demuxer {
public:
    // Throws NotAviError when the file is none of those containers, OpenError
    // when it is one but cannot be opened. `probe`: learn the streams' codec
    // parameters by reading into the file (what the first opening does);
    // later openings take them from the first.
    Demuxer(std::shared_ptr<const FileReader> reader, const std::string& name, bool probe);
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    AVFormatContext* context() const { return format_.get(); }
    // The container's name as the program reports it ("MP4", "Matroska", ...).
    std::string containerName() const;

    // Reads only the packets of the stream whose container id is `id` (the
    // stream's number in the file: track ID, PID); the others are skipped.
    // Where several streams share the id (Matroska gives none of them one),
    // the one at `index` in the file's list of streams.
    void keepOnly(int streamId, int index = -1);
    // The next packet of that stream; false at the end of the file or when the
    // rest cannot be read.
    bool next(AVPacket* into);
    // Where reading goes on: the packet at or before `timestamp` (in the
    // stream's time base) that a decode may start from, or the first packet
    // that begins at or after byte `pos`.
    bool seekTimestamp(int64_t timestamp);
    bool seekByte(int64_t pos);
    bool seekStart();
    // The index of the kept stream in context()->streams; -1 when it is gone.
    int streamIndex() const { return index_; }

    // From now on a read that lies wholly inside one of these byte ranges of
    // the file is not done: what the demuxer gets there is zeros. For a walk
    // over the packets that needs their place and timestamps, not their bytes
    // (an MP4's sample tables tell both, and its media data is nothing else).
    struct Range {
        uint64_t begin, end;
    };
    void skipReadsWithin(std::vector<Range> ranges);

private:
    struct Io;
    std::unique_ptr<Io> io_;
    FormatContextPtr format_;
    int keptId_ = -1;
    int keptIndex_ = -1;
    int index_ = -1;
    void discardOthers();
};

}  // namespace decoder
