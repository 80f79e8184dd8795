#pragma once

// The batch conversion of one video. The jobs share out the run in stretches,
// each job with a decoder of its own doing all of a frame: single frames when
// frames decode on their own (MJPEG, uncompressed video), whole GOPs (from one
// keyframe of the index to the next) for other codecs. A run of one GOP only
// is decoded on the calling thread and compressed and written on a pool of
// encoding threads. Each file gets exactly the name and bytes the window's
// Convert gives it.

#include "convert/naming.h"
#include "platform/decoder/video_source.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace batch {

struct ConversionSettings {
    std::string folder;  // ends with "/"
    std::string stem;
    uint16_t digits = 5;
    int quality = 70;
    int jobs = 1;
    bool keepGoing = false;   // a frame that cannot be decoded is listed and the run goes on
    bool hashPixels = false;  // each frame's pixels are hashed (see batch/pixel_hash.h)
};

// A frame of the run: its still, written, or only its pixels hashed (a still
// already in place whose hash is wanted).
struct StillJob {
    avi2orv::NumberedFrame frame;
    bool write = true;
};

struct ConversionOutcome {
    bool interrupted = false;  // stopped by a request before every file was written
    std::string error;         // the failure earliest in the run's order; empty when none
    std::vector<int32_t> undecodable;  // with keepGoing: the track positions passed over, ascending
    // The jobs done, ascending: each file put in place and each one hashed,
    // with the hash of its pixels (empty without hashPixels).
    std::vector<std::pair<size_t, std::string>> done;
};

// Does the jobs. Files appear under their names in the jobs' order (see
// convert/still_sequence.h), so however the run ends, the files it wrote are
// those of its first jobs, less the frames a run that keeps going passed over.
// `written` counts the files put in place and may be watched from another
// thread. On a failure (a frame that cannot be decoded is one, unless
// settings.keepGoing) decoding stops, the frames before the failing one are
// still written and none after it. What was written is flushed to disk before
// the return. `stops` counts the requests to stop: after the first no frame is
// begun, and the ones being encoded are finished and kept when no frame before
// them is missing; after a second those are given up too.
ConversionOutcome RunConversion(decoder::VideoSource& source, const std::vector<StillJob>& jobs,
                                const ConversionSettings& settings, const std::atomic<int>& stops,
                                std::atomic<size_t>& written);

}  // namespace batch
