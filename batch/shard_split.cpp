/*
 * Lays the stills of all the videos on one axis, moves both ends of the shard to allowed cuts and
 * maps the stretch back to a range in each video. A shard's end is computed just as the next one's
 * begin, so neighbours meet without gap or overlap.
 */
#include "batch/shard_split.h"

#include <algorithm>
#include <cstdint>

namespace batch {
namespace {

// Every place the whole run may be cut, counted over all the videos' stills.
std::vector<uint64_t> allowedCuts(const std::vector<VideoStills>& videos)
{
    std::vector<uint64_t> allowed{0};
    uint64_t offset = 0;
    for (const VideoStills& video : videos) {
        for (size_t cut : video.cuts) allowed.push_back(offset + cut);
        offset += video.count;
        // A video without stills adds no second entry; the list stays ascending, as lower_bound
        // needs.
        if (allowed.back() != offset) allowed.push_back(offset);
    }
    return allowed;
}

uint64_t nearest(const std::vector<uint64_t>& allowed, uint64_t target)
{
    const auto above = std::lower_bound(allowed.begin(), allowed.end(), target);
    if (above == allowed.end()) return allowed.back();
    if (*above == target || above == allowed.begin()) return *above;
    const uint64_t below = *(above - 1);
    return target - below <= *above - target ? below : *above;
}

}  // namespace

std::vector<Part> ShardParts(const std::vector<VideoStills>& videos, const Shard& shard)
{
    const std::vector<uint64_t> allowed = allowedCuts(videos);
    const uint64_t total = allowed.back();
    const auto boundary = [&](int j) {
        if (j <= 0) return uint64_t(0);
        if (j >= shard.count) return total;
        // Rounds the share to the nearest still: 10 stills in 3 shards aim at 3 and 7.
        return nearest(allowed, (uint64_t(j) * total + uint64_t(shard.count) / 2) / uint64_t(shard.count));
    };
    const uint64_t begin = boundary(shard.index), end = boundary(shard.index + 1);
    std::vector<Part> parts;
    uint64_t offset = 0;
    for (const VideoStills& video : videos) {
        // With videos of 10 and 6 stills, the stretch 4 to 12 gives [4, 10) and [0, 2).
        const uint64_t from = std::clamp(begin, offset, offset + video.count);
        const uint64_t to = std::clamp(end, offset, offset + video.count);
        parts.push_back({size_t(from - offset), size_t(to - offset)});
        offset += video.count;
    }
    return parts;
}

}  // namespace batch
