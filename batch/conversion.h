#pragma once

// The batch conversion itself. The jobs share out the run in stretches, each
// job with a decoder of its own doing all of a frame: single frames when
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
    bool keepGoing = false;  // a frame that cannot be decoded is listed and the run goes on
};

struct ConversionOutcome {
    bool interrupted = false;  // stopped by a request before every file was written
    std::string error;         // the failure earliest in the run's order; empty when none
    std::vector<int32_t> undecodable;  // with keepGoing: the track positions passed over, ascending
};

// Writes the frames of plan. Files appear under their names in the plan's order
// (see convert/still_sequence.h), so however the run ends, the files it wrote
// are those of plan[0..written), less the frames a run that keeps going passed
// over. `written` may be watched from another thread. On a failure (a frame
// that cannot be decoded is one, unless settings.keepGoing) decoding stops, the
// frames before the failing one are still written and none after it. What was
// written is flushed to disk before the return. `stops` counts the requests to stop: after the
// first no frame is begun, and the ones being encoded are finished and kept
// when no frame before them is missing; after a second those are given up too.
ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<int>& stops,
                                std::atomic<size_t>& written);

}  // namespace batch
