#pragma once

// Where an ISO media file (MP4, MOV) keeps its media data: the payloads of its
// top-level 'mdat' boxes, which hold nothing but samples. Internal to the
// decoding core.

#include "platform/decoder/container/demuxer.h"
#include "platform/decoder/container/file_reader.h"

#include <vector>

namespace decoder {

// In file order; a box whose size runs past the end of the file ends at it, and
// the walk stops at a box header that makes no sense.
std::vector<Demuxer::Range> MediaDataRanges(const FileReader& file);

}  // namespace decoder
