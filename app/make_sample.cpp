// avi2orv-make-sample FILE [FRAMES]: writes a small MJPEG AVI (320 x 240, 25 fps,
// 100 frames unless told) to try the program with.

#include "tests/support/fixtures/fixture_avi.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace {

void usage(std::FILE* to, const char* program)
{
    std::fprintf(to,
                 "usage: %s FILE [FRAMES]\n"
                 "Writes FILE, a small MJPEG AVI to try avi2orv with: 320 x 240 pixels,\n"
                 "25 frames a second, FRAMES frames (100 unless given).\n",
                 program);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "-h" || first == "--help") {
        usage(stdout, argv[0]);
        return 0;
    }
    // An option it does not know is no file name to write.
    if (argc < 2 || argc > 3 || first.starts_with('-')) {
        usage(stderr, argv[0]);
        return 2;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : 100;
    if (frames < 1) {
        std::fprintf(stderr, "%s: FRAMES must be a positive number\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    try {
        fixtures::FixtureSpec spec;
        spec.codec = fixtures::Codec::Mjpeg;
        spec.width = 320;
        spec.height = 240;
        spec.frames = frames;
        fixtures::writeAvi(argv[1], spec);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
