// Writes a fixture AVI for the benchmarks, with an MP3 or PCM sound track when asked:
//   make_bench_clip OUT.avi mjpeg|h264|mpeg4|bgr24 FRAMES WIDTH HEIGHT [GOP [BFRAMES [mp3|pcm]]]
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/sound_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// The arguments are positional: giving BFRAMES requires GOP, and asking for sound requires both.
// The argument count and the codec name are checked before anything is written.
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s OUT.avi mjpeg|h264|mpeg4|bgr24 FRAMES WIDTH HEIGHT [GOP [BFRAMES [mp3|pcm]]]\n",
                     argv[0]);
        return 2;
    }
    // The keys are the spellings in the usage text, matched exactly and with regard to case.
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
    // Left out, GOP is 250 and BFRAMES 2; an explicit 0 for either is passed on as 0.
    spec.gop = argc > 6 ? std::atoi(argv[6]) : 250;
    spec.bframes = argc > 7 ? std::atoi(argv[7]) : 2;
    const std::string sound = argc > 8 ? argv[8] : "";
    if (sound.empty()) {
        fixtures::writeAvi(argv[1], spec);
    } else {
        // Both kinds of sound get the same 44100 and 2, so they differ only in the encoder and in
        // the variable bit rate, which is turned on for mp3 alone.
        fixtures::SoundSpec s = fixtures::soundSpec(sound == "mp3" ? "libmp3lame" : "pcm_s16le", 44100, 2);
        s.variableBitRate = sound == "mp3";
        fixtures::writeAviWithSound(argv[1], spec, s);
    }
    return 0;
}
