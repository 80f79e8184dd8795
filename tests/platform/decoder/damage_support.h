#pragma once

// What the tests of damaged files share: pictures as bytes, and what a chunk's
// headers say about whether other pictures refer to it.

#include "platform/decoder/picture/dib.h"
#include "tests/support/fixtures/fixture_avi.h"

#include <cstdint>
#include <vector>

namespace damage_test {

inline std::vector<uint8_t> pixels(const decoder::DibImage& image)
{
    return std::vector<uint8_t>(image.bits(), image.bits() + image.stride() * size_t(image.height()));
}

inline bool same(const decoder::DibImage& image, const std::vector<uint8_t>& expected)
{
    return pixels(image) == expected;
}

// Whether the decoder refers to the chunk's picture for others: every MPEG-4
// picture but a B-VOP, every H.264 picture whose first slice has a nal_ref_idc.
inline bool isReference(const std::vector<uint8_t>& chunk, fixtures::Codec codec)
{
    for (size_t i = 0; i + 4 < chunk.size(); ++i) {
        if (chunk[i] || chunk[i + 1] || chunk[i + 2] != 1) continue;
        uint8_t code = chunk[i + 3];
        if (codec == fixtures::Codec::Mpeg4 && code == 0xb6) return (chunk[i + 4] >> 6) != 2;
        int nal = code & 0x1f;
        if (codec == fixtures::Codec::H264 && nal >= 1 && nal <= 5) return (code >> 5) != 0;
    }
    return true;
}

}  // namespace damage_test
