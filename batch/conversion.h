#pragma once

// The batch conversion itself. Frames that decode on their own (MJPEG,
// uncompressed video) are shared out between the jobs, each doing all of a
// frame; other codecs are decoded in order on the calling thread and
// compressed and written on a pool of encoding threads. Each file gets exactly
// the name and bytes the window's Convert gives it.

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

// Writes the frames of plan. `written` counts the files on disk as they are
// completed; it may be watched from another thread. On a failure (a frame that
// cannot be decoded is one, unless settings.keepGoing) decoding stops;
// the frames before the failing one are still written, later ones only when
// their encoding had already begun. Once `interrupt` is set, decoding stops and
// only the frames being encoded are finished.
ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written);

}  // namespace batch
