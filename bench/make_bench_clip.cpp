// Writes a fixture AVI for the benchmarks:
//   make_bench_clip OUT.avi mjpeg|h264|mpeg4|bgr24 FRAMES WIDTH HEIGHT [GOP [BFRAMES]]
#include "tests/support/fixtures/fixture_avi.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s OUT.avi mjpeg|h264|mpeg4|bgr24 FRAMES WIDTH HEIGHT [GOP [BFRAMES]]\n", argv[0]);
        return 2;
    }
    const std::map<std::string, fixtures::Codec> codecs = {
        {"mjpeg", fixtures::Codec::Mjpeg}, {"h264", fixtures::Codec::H264},
        {"mpeg4", fixtures::Codec::Mpeg4}, {"bgr24", fixtures::Codec::Bgr24}};
    auto codec = codecs.find(argv[2]);
    if (codec == codecs.end()) {
        std::fprintf(stderr, "unknown codec %s\n", argv[2]);
        return 2;
    }
    fixtures::FixtureSpec spec;
    spec.codec = codec->second;
    spec.frames = std::atoi(argv[3]);
    spec.width = std::atoi(argv[4]);
    spec.height = std::atoi(argv[5]);
    spec.gop = argc > 6 ? std::atoi(argv[6]) : 250;
    spec.bframes = argc > 7 ? std::atoi(argv[7]) : 2;
    fixtures::writeAvi(argv[1], spec);
    return 0;
}
