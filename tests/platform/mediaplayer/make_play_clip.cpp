// Writes the clips of the real-window tests of playback, MJPEG at 25 frames/s:
//   make_play_clip OUT.avi tone FRAMES TONE_FRAME
//     160 x 120, black and silent, then from TONE_FRAME on white with a steady
//     1 kHz tone (44.1 kHz PCM, interleaved as capture tools write it);
//   make_play_clip OUT.avi steps FRAMES WIDTH HEIGHT
//     no sound; frame n is all grey at level 16 + 8 * (n % 28), so that the
//     frames next to each other differ by 8 levels wherever one looks.
#include "tests/support/fixtures/sound_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s OUT.avi tone FRAMES TONE_FRAME\n       %s OUT.avi steps FRAMES WIDTH HEIGHT\n", self,
                 self);
    return 2;
}

std::vector<uint8_t> flat(int width, int height, uint8_t level)
{
    return std::vector<uint8_t>(size_t(width) * size_t(height) * 3, level);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) return usage(argv[0]);
    fixtures::FixtureSpec video;
    video.codec = fixtures::Codec::Mjpeg;
    video.fps = 25;
    video.frames = std::atoi(argv[3]);
    try {
        if (std::strcmp(argv[2], "tone") == 0) {
            const int toneFrame = std::atoi(argv[4]);
            video.width = 160;
            video.height = 120;
            video.picture = [toneFrame](int n, int w, int h) { return flat(w, h, n < toneFrame ? 0 : 255); };
            fixtures::SoundSpec sound = fixtures::soundSpec("pcm_s16le", 44100, 2);
            sound.signal = fixtures::Signal::ToneFrom;
            sound.toneAt = double(toneFrame) / video.fps;
            fixtures::writeAviWithSound(argv[1], video, sound);
        } else if (std::strcmp(argv[2], "steps") == 0 && argc >= 6) {
            video.width = std::atoi(argv[4]);
            video.height = std::atoi(argv[5]);
            video.picture = [](int n, int w, int h) { return flat(w, h, uint8_t(16 + 8 * (n % 28))); };
            fixtures::writeAvi(argv[1], video);
        } else {
            return usage(argv[0]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
