#pragma once

// The order in which a decode of a whole video stream from its start shows its
// pictures, for the files whose timestamps cannot tell it (MPEG program streams
// carry a timestamp on only some of their pictures). Slow: every picture is
// decoded once, when the file is first opened. Internal to the decoding core.

#include "platform/decoder/container/format_file.h"

#include <cstdint>
#include <vector>

namespace decoder {

// The rank of each shown picture's packet, in the order the decoder showed them.
std::vector<int32_t> DecodedOrder(const FormatFile& file, size_t packets);

}  // namespace decoder
