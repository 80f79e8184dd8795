#pragma once

// The stills of one video: the frames of the run's plan (the marked range, or
// the frames outside it) that the command line keeps, each with the number its
// file gets. Every frame, every K-th, or the frame shown at each S seconds of
// the time line; a frame kept by position is numbered by its position, and in
// zero numbering or an inverse run by a counter over the frames kept, as the
// plan numbers the frames it writes.

#include "convert/naming.h"
#include "platform/decoder/video_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace batch {

using Stills = std::vector<avi2orv::NumberedFrame>;

struct Selection {
    int32_t every = 1;
    std::optional<double> seconds;
};

// The stills of plan, in its order. Times come from source (seconds only).
Stills SelectStills(const avi2orv::RunPlan& plan, bool counted, const Selection& selection,
                    const decoder::VideoSource& source);

// Where a run of the stills may be cut without two parts decoding the same
// frames: the indices i (0 < i < size) whose frame a decode may begin at, or
// begins after the still before it, ascending. Every index when the video's
// frames decode on their own.
std::vector<size_t> CutPoints(const Stills& stills, const decoder::VideoSource& source);

}  // namespace batch
