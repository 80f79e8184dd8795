#pragma once

// Shards of a run over several videos: the stills of all the videos, one video
// after the other, are cut into N stretches of about the same length, each cut
// at the place allowed nearest to its share (of two as near, the earlier): the
// start of a video, or one of its cut points, where a decoder can begin with
// nothing before it. So no two shards decode the same frames, and the split
// depends on the list and the command line alone: every shard, run anywhere,
// works it out alike. With fewer places than shards some shards are empty.

#include "batch/options.h"

#include <cstddef>
#include <vector>

namespace batch {

struct VideoStills {
    size_t count = 0;         // the video's stills
    std::vector<size_t> cuts;  // where they may be cut, ascending, 0 < cut < count
};

// The stills [begin, end) of one video.
struct Part {
    size_t begin = 0;
    size_t end = 0;
    size_t size() const { return end - begin; }
};

// The part of each video that shard writes.
std::vector<Part> ShardParts(const std::vector<VideoStills>& videos, const Shard& shard);

}  // namespace batch
