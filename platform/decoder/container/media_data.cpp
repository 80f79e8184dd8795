#include "platform/decoder/container/media_data.h"

#include <algorithm>
#include <cstring>

namespace decoder {
namespace {

// More top-level boxes than this is no file a camera writes (a fragmented
// recording has two a fragment); the rest is read as it comes.
constexpr size_t kMostBoxes = size_t(1) << 20;

uint64_t bigEndian(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::vector<Demuxer::Range> MediaDataRanges(const FileReader& file)
{
    std::vector<Demuxer::Range> ranges;
    const uint64_t end = file.size();
    uint64_t at = 0;
    for (size_t boxes = 0; at + 8 <= end && boxes < kMostBoxes; ++boxes) {
        uint8_t head[16];
        if (!file.readExact(at, head, 8)) break;
        uint64_t size = bigEndian(head, 4);
        uint64_t header = 8;
        if (size == 1) {
            if (!file.readExact(at + 8, head + 8, 8)) break;
            size = bigEndian(head + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header) break;
        const uint64_t boxEnd = size > end - at ? end : at + size;
        if (std::memcmp(head + 4, "mdat", 4) == 0 && at + header < boxEnd) ranges.push_back({at + header, boxEnd});
        at = boxEnd;
    }
    return ranges;
}

}  // namespace decoder
