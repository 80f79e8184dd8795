// Writes the fuzzer's seed corpus: small fixtures of every kind the tests use,
// and recordings cut off and damaged the ways the recovery tests make them.
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/paletted.h"
#include "tests/support/fixtures/recordings.h"

#include <iterator>
#include <string>

namespace {

// Each writer's recording is made once and whole; the five files for it are all derived from that
// one copy.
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
        // Halfway through the third frame: with its header at 1000 and its end at 1400, the cut
        // falls at 1200.
        fixtures::writeFile(stem + "-killed.avi", fixtures::KilledAt(r, (r.video[2].header + r.video[2].end) / 2));
        // 29 bytes into the index: for an idx1 list that is the 8-byte chunk header, one whole
        // 16-byte entry and 5 bytes of the next.
        fixtures::writeFile(stem + "-in-index.avi", fixtures::KilledAt(r, r.indexAt + 8 + 16 + 5));
        fixtures::writeFile(stem + "-no-frames.avi", fixtures::KilledAt(r, r.video[0].header));
        // Ends where the index would begin, so no index placed there can tell where the frames
        // after the damaged header lie.
        std::vector<uint8_t> damaged = fixtures::KilledAt(r, r.indexAt);
        // A chunk header is a four-byte id and a four-byte size. XOR with a nonzero value changes
        // every one of the eight bytes, whatever they held, and leaves the frame's data alone.
        for (size_t i = 0; i < 8; ++i) damaged[r.video[1].header + i] ^= 0xa5;
        fixtures::writeFile(stem + "-damaged-header.avi", damaged);
        std::vector<uint8_t> riff0 = r.finished;
        // Bytes 4 to 7 hold the RIFF size. Only they are zeroed; the rest of the finished file,
        // index included, stays.
        for (size_t i = 4; i < 8; ++i) riff0[i] = 0;
        fixtures::writeFile(stem + "-riff-0.avi", riff0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a folder to write to, nothing is made and the exit status is 2.
    if (argc < 2) return 2;
    std::string dir = argv[1];
    using fixtures::Codec;
    struct Seed {
        const char* name;
        fixtures::FixtureSpec spec;
    };
    // Designated initialisers must keep the order in which FixtureSpec declares its members; a
    // member left out keeps its default.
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
    // Taken by value because seeds is const. The size and gop set here override whatever an entry
    // gives for them, and a gop of 4 is shorter than the 8 or 10 frames of the seeds with bframes.
    for (Seed s : seeds) {
        s.spec.width = 16;
        s.spec.height = 16;
        s.spec.gop = 4;
        fixtures::writeAvi(dir + "/" + s.name + ".avi", s.spec);
    }
    // Colour tables behind longer headers, for raw rows and run-length coded ones.
    using fixtures::PaletteCoding;
    const fixtures::PalettedSpec paletted[] = {
        {.headerSize = 124, .colorsUsed = 16, .width = 16, .height = 16, .frames = 2, .block = 4},
        {.coding = PaletteCoding::Rle, .headerSize = 108, .colorsUsed = 16, .width = 16, .height = 16, .frames = 2, .block = 4},
        {.coding = PaletteCoding::Rle, .bits = 4, .width = 16, .height = 16, .frames = 2, .block = 4},
    };
    // Files are named by position, paletted0 to paletted2, so reordering the table changes which
    // seed has which name.
    for (size_t i = 0; i < std::size(paletted); ++i)
        fixtures::writeFile(dir + "/paletted" + std::to_string(i) + ".avi", fixtures::writeAvi(fixtures::PalettedLayout(paletted[i])));
    // Palette changes between run-length coded frames, a delta frame among
    // them, listed in idx1 and in an OpenDML index.
    fixtures::AviLayout changes = fixtures::PalettedLayout(
        {.coding = PaletteCoding::Rle, .colorsUsed = 16, .width = 16, .height = 16, .frames = 4, .block = 4,
         .changes = {{1, 0, 16}, {3, 4, 4}}, .repeats = {3}, .emptyRepeats = false});
    // Has to be set before writeAvi turns the layout into bytes.
    changes.openDmlIndex = true;
    fixtures::writeFile(dir + "/palette_changes.avi", fixtures::writeAvi(changes));
    writeRecordings(dir);
    return 0;
}
