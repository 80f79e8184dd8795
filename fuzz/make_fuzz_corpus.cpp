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
        Codec codec;
        int frames, bframes;
        bool index, audio;
    };
    const Seed seeds[] = {
        {"bgr24", Codec::Bgr24, 3, 0, true, false},   {"topdown", Codec::Bgr24TopDown, 2, 0, true, false},
        {"pal8", Codec::Pal8, 2, 0, true, false},     {"mjpeg", Codec::Mjpeg, 4, 0, true, true},
        {"mpeg4", Codec::Mpeg4, 8, 2, true, false},   {"packed", Codec::Mpeg4Packed, 8, 1, true, false},
        {"h264", Codec::H264, 8, 2, true, false},     {"noindex", Codec::Mjpeg, 3, 0, false, false},
    };
    for (const Seed& s : seeds) {
        fixtures::FixtureSpec spec;
        spec.codec = s.codec;
        spec.width = 16;
        spec.height = 16;
        spec.frames = s.frames;
        spec.gop = 4;
        spec.bframes = s.bframes;
        spec.index = s.index;
        spec.audioFirst = s.audio;
        if (s.codec == Codec::Mjpeg && s.index) spec.emptyChunks = {2};
        fixtures::writeAvi(dir + "/" + s.name + ".avi", spec);
    }
    return 0;
}
