// Writes a clip whose sound and picture change together: black pictures and
// silence, then from one frame on white pictures and a steady 1 kHz tone.
//   make_tone_clip OUT.avi [FRAMES [FPS [TONE_FRAME]]]
#include "tests/support/fixtures/sound_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.avi [FRAMES [FPS [TONE_FRAME]]]\n", argv[0]);
        return 2;
    }
    fixtures::FixtureSpec video;
    video.codec = fixtures::Codec::Mjpeg;
    video.width = 160;
    video.height = 120;
    video.frames = argc > 2 ? std::atoi(argv[2]) : 100;
    video.fps = argc > 3 ? std::atoi(argv[3]) : 25;
    const int toneFrame = argc > 4 ? std::atoi(argv[4]) : video.frames / 2;
    video.picture = [toneFrame](int frame, int width, int height) {
        return std::vector<uint8_t>(size_t(width) * size_t(height) * 3, frame < toneFrame ? 0 : 255);
    };
    fixtures::SoundSpec sound;
    sound.encoder = "pcm_s16le";
    sound.sampleRate = 44100;
    sound.channels = 2;
    sound.signal = fixtures::Signal::ToneFrom;
    sound.toneAt = double(toneFrame) / video.fps;
    try {
        fixtures::writeAviWithSound(argv[1], video, sound);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
