// avi2orv-make-sample FILE [FRAMES]: writes a small MJPEG AVI (320 x 240, 25 fps,
// 100 frames unless told) to try the program with.

#include "tests/support/fixtures/fixture_avi.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [FRAMES]\n", argv[0]);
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
