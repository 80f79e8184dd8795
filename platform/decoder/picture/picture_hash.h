#pragma once

// A hash of a decoded picture's pixels as the decoder gave them (every plane,
// visible samples only), which tells two decodes of one picture apart when
// they differ. Internal to the decoding core.

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace decoder {

uint64_t PictureHash(const AVFrame* picture);

}  // namespace decoder
