#pragma once

#include "platform/decoder/media_file.h"
#include "platform/decoder/read_ahead.h"
#include "platform/decoder/video_source.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace decoder {

// Keeps recently used files parsed and their decoders warm, so that a caller who
// opens and releases everything around every frame still decodes each frame of a
// sequence only once. Entries are keyed by the file's identity, so a file that
// changed on disk is read afresh. Bounded in entries and in memory.
class SourceCache {
public:
    // Decoders are opened with decodingThreads threads each (see VideoSource);
    // a read-ahead of a file whose frames decode on their own has aheadDecoders
    // decoders going ahead (see ReadAhead).
    explicit SourceCache(size_t maxEntries = 4, size_t maxBytes = size_t(512) << 20, int decodingThreads = 1,
                         int aheadDecoders = 1);

    // The parsed file at `path`; throws OpenError when it is missing, unreadable
    // or not a video file the core reads (see MediaFile::open).
    std::shared_ptr<const MediaFile> file(const std::string& path);

    // The decoder of that file's first video stream; throws NoVideoError.
    std::shared_ptr<VideoSource> source(const std::shared_ptr<const MediaFile>& file);
    // The same decoder, reading ahead of its caller.
    std::shared_ptr<ReadAhead> readAhead(const std::shared_ptr<const MediaFile>& file);

    void clear();

private:
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const MediaFile> file;
        std::shared_ptr<VideoSource> source;
        std::shared_ptr<ReadAhead> readAhead;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;  // most recently used first
    size_t maxEntries_, maxBytes_;
    int decodingThreads_;
    int aheadDecoders_;

    void trim();
};

}  // namespace decoder
