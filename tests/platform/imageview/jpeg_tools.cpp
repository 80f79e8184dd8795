/*
 * Makes a repeatable test picture, carries pixels to and from the command-line tools as binary PNM
 * files, and runs those tools. Failures are thrown, so a test stops at the file or command that
 * went wrong instead of comparing incomplete pixels.
 */
#include "tests/platform/imageview/jpeg_tools.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace jpeg_tools {

std::vector<uint8_t> busyPicture(int width, int height)
{
    std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
    // A constant start gives the same noise on every run.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the jitter runs from -16 to 15.
            const int jitter = int(noise >> 27) - 16;
            uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            // The max keeps a picture one pixel wide from dividing by zero; the clamp keeps the
            // jitter from wrapping round in a byte.
            p[0] = uint8_t(std::clamp(x * 255 / std::max(width - 1, 1) + jitter, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / std::max(height - 1, 1) - jitter, 0, 255));
            p[2] = uint8_t(((x / 4 + y / 4) % 2) ? 220 : 40);
        }
    return rgb;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writePpm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Pnm readPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Pnm pnm;
    in >> magic >> pnm.width >> pnm.height >> maxValue;
    // Exactly one whitespace byte parts the header from the pixels. Skipping more would eat pixels
    // that look like whitespace.
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maxValue != 255)
        throw std::runtime_error("not a PGM or PPM: " + path);
    pnm.channels = magic == "P5" ? 1 : 3;
    pnm.pixels.resize(std::size_t(pnm.width) * pnm.height * pnm.channels);
    in.read(reinterpret_cast<char*>(pnm.pixels.data()), std::streamsize(pnm.pixels.size()));
    // A read that gets fewer bytes than asked for sets the fail state.
    if (!in)
        throw std::runtime_error("short PGM or PPM: " + path);
    return pnm;
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

}  // namespace jpeg_tools
