// Writes the fuzzer's seed corpus: small fixtures of every kind the tests use.
#include "tests/support/fixtures/fixture_avi.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    std::string dir = argv[1];
    using fixtures::Codec;
    struct Seed {
        const char* name;
        fixtures::FixtureSpec spec;
    };
    const Seed seeds[] = {
        {"bgr24", {.codec = Codec::Bgr24, .frames = 3}},
        {"topdown", {.codec = Codec::Bgr24TopDown, .frames = 2}},
        {"pal8", {.codec = Codec::Pal8, .frames = 2}},
        {"mjpeg", {.codec = Codec::Mjpeg, .frames = 4, .emptyChunks = {2}, .audioFirst = true}},
        {"mpeg4", {.codec = Codec::Mpeg4, .frames = 8, .bframes = 2}},
        {"mpeg4open", {.codec = Codec::Mpeg4, .frames = 10, .bframes = 2, .openGop = true}},
        {"packed", {.codec = Codec::Mpeg4Packed, .frames = 8, .bframes = 1}},
        {"h264", {.codec = Codec::H264, .frames = 8, .bframes = 2}},
        {"h264open", {.codec = Codec::H264, .frames = 10, .bframes = 3, .openGop = true}},
        {"mpeg2", {.codec = Codec::Other, .frames = 8, .bframes = 2, .encoder = "mpeg2video", .fourcc = "mpg2", .pixelFormat = "yuv420p"}},
        {"noindex", {.codec = Codec::Mjpeg, .frames = 3, .index = false}},
    };
    for (Seed s : seeds) {
        s.spec.width = 16;
        s.spec.height = 16;
        s.spec.gop = 4;
        fixtures::writeAvi(dir + "/" + s.name + ".avi", s.spec);
    }
    return 0;
}
