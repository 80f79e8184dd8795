#pragma once

// Test helpers around the libjpeg-turbo command-line tools (cjpeg, djpeg), the
// independent reference for what our encoder writes and our decoder reads.

#include <cstdint>
#include <string>
#include <vector>

namespace jpeg_tools {

// RGB triples, top row first: colour gradients under fine noise, so that every
// coding choice (quality, DCT method, dithering) shows in the result.
std::vector<uint8_t> busyPicture(int width, int height);

std::vector<uint8_t> readFile(const std::string& path);

// A binary PPM (P6) of RGB triples, top row first.
void writePpm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

// A binary PGM (P5) or PPM (P6) as djpeg writes them.
struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};
Pnm readPnm(const std::string& path);

// Runs a shell command; throws when it does not exit with 0.
void run(const std::string& command);

}  // namespace jpeg_tools
