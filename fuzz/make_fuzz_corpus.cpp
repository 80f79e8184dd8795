// Writes the fuzzer's seed corpus: small fixtures of every kind the tests use,
// and recordings cut off and damaged the ways the recovery tests make them.
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/recordings.h"

#include <string>

namespace {

void writeRecordings(const std::string& dir)
{
    using fixtures::Writer;
    fixtures::FixtureSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frames = 4;
    for (Writer w : {Writer::OpenCv, Writer::GstAvimux, Writer::Reserving}) {
        const fixtures::Recording r = fixtures::Record(w, fixtures::makeLayout(spec), 16384);
        const std::string stem = dir + "/" + fixtures::WriterName(w);
        fixtures::writeFile(stem + "-killed.avi", fixtures::KilledAt(r, (r.video[2].header + r.video[2].end) / 2));
        fixtures::writeFile(stem + "-in-index.avi", fixtures::KilledAt(r, r.indexAt + 8 + 16 + 5));
        fixtures::writeFile(stem + "-no-frames.avi", fixtures::KilledAt(r, r.video[0].header));
        std::vector<uint8_t> damaged = fixtures::KilledAt(r, r.indexAt);
        for (size_t i = 0; i < 8; ++i) damaged[r.video[1].header + i] ^= 0xa5;
        fixtures::writeFile(stem + "-damaged-header.avi", damaged);
        std::vector<uint8_t> riff0 = r.finished;
        for (size_t i = 4; i < 8; ++i) riff0[i] = 0;
        fixtures::writeFile(stem + "-riff-0.avi", riff0);
    }
}

}  // namespace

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
    writeRecordings(dir);
    return 0;
}
