#pragma once

// The run of avi2orv-batch over its list of videos: each video in turn into
// the frames folder with its own stem, or the part of them a shard writes,
// with the stills already in place kept when resuming, the progress, the
// manifest and the summary. Nothing is written before every video of the list
// has been opened and planned; a video that cannot be read or converted ends
// the run there, unless it keeps going.

#include "batch/options.h"

#include <atomic>

namespace batch {

// The exit status: 0 when every still asked for is in place.
int RunList(const Options& o, const std::atomic<int>& stops);

}  // namespace batch
