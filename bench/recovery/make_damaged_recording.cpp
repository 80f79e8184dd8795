// Writes a recording of a recorder that reserved its space and was cut off, for
// the recovery benchmark:
//   make_damaged_recording OUT.avi zero-tail|sparse-tail|sparse-index FRAMES TAIL_MIB
// zero-tail: the frames in a movi list that was closed, then zeros up to
// TAIL_MIB written out, the RIFF size 0xFFFFFFFF, no length and no index;
// sparse-tail: the same with the file extended to TAIL_MIB as a hole;
// sparse-index: the finished file with an idx1 claiming 0xFFFF0000 bytes and
// the RIFF 0xFFFFFFFF, extended to TAIL_MIB as a hole.
#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/recordings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.avi zero-tail|sparse-tail|sparse-index FRAMES TAIL_MIB\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[2];
    fixtures::FixtureSpec spec;
    spec.codec = fixtures::Codec::Mjpeg;
    spec.frames = std::atoi(argv[3]);
    spec.width = 320;
    spec.height = 240;
    const uint64_t tail = uint64_t(std::atoll(argv[4])) << 20;
    const fixtures::Recording r =
        fixtures::Record(fixtures::Writer::Reserving, fixtures::makeLayout(spec), kind == "zero-tail" ? tail : 0);
    std::vector<uint8_t> bytes = kind == "sparse-index" ? r.finished : fixtures::KilledAt(r, r.indexAt);
    if (kind != "sparse-index") {
        fixtures::put32(bytes, r.moviSize, fixtures::get32(r.finished, r.moviSize));
    }
    if (kind == "sparse-index") {
        fixtures::put32(bytes, 4, 0xffffffffu);
        fixtures::put32(bytes, r.indexAt + 4, 0xffff0000u);
    } else if (kind != "zero-tail" && kind != "sparse-tail") {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    fixtures::writeFile(argv[1], bytes);
    if (kind != "zero-tail" && ::truncate(argv[1], off_t(tail)) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
