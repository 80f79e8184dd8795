#pragma once

// Pictures as FFmpeg's command line writes them with `-f rawvideo -pix_fmt
// rgb24`: RGB triples, top row first, frame after frame.

#include "platform/decoder/picture/dib.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rgb_frames {

inline std::vector<std::vector<uint8_t>> read(const std::string& path, int width, int height)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frame = size_t(width) * size_t(height) * 3;
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
        out.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + frame));
    return out;
}

// One of our pictures laid out so.
inline std::vector<uint8_t> of(const decoder::DibImage& image)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x)
            for (int c = 2; c >= 0; --c) out.push_back(image.topRow(y)[3 * x + c]);
    return out;
}

}  // namespace rgb_frames
