// Writes a long finished recording for the opening benchmark, as a camera with a
// microphone records it: one small MJPEG picture in a chunk of VIDEO_BYTES
// (the rest a hole, read as zeros), then AUDIO_BYTES of 16-bit stereo PCM at
// 44.1 kHz (a hole too), FRAMES times at 25 frames a second, and idx1 listing
// every chunk. Written piece by piece over a sparse file, which takes a
// fraction of its size on disk.
//   make_long_recording OUT.avi FRAMES VIDEO_BYTES [AUDIO_BYTES]
#include "tests/support/fixtures/byte_out.h"
#include "tests/support/fixtures/fixture_avi.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using fixtures::Out;

constexpr uint32_t kKeyframe = 0x10;
constexpr uint64_t kMostRiffBytes = 0xffff0000u;

struct Writer {
    int fd;
    void at(uint64_t offset, const std::vector<uint8_t>& bytes) const
    {
        if (::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size())) {
            std::perror("pwrite");
            std::exit(1);
        }
    }
};

std::vector<uint8_t> header(uint32_t frames, uint32_t audioBytes, const fixtures::AviLayout& picture)
{
    Out o;
    const size_t hdrl = o.open("LIST", "hdrl");
    size_t avih = o.open("avih");
    for (uint32_t v : {40000u, 0u, 0u, 0x10u, frames, 0u, 2u, 0u, 64u, 48u, 0u, 0u, 0u, 0u}) o.u32(v);
    o.close(avih);
    const auto stream = [&](const char* type, uint32_t handler, uint32_t scale, uint32_t rate, uint32_t length,
                            uint32_t sampleSize, const std::vector<uint8_t>& format) {
        size_t strl = o.open("LIST", "strl");
        size_t strh = o.open("strh");
        o.tag(type);
        for (uint32_t v : {handler, 0u, 0u, 0u, scale, rate, 0u, length, 0u, 0xffffffffu, sampleSize, 0u, 0u}) o.u32(v);
        o.close(strh);
        size_t strf = o.open("strf");
        o.raw(format);
        o.close(strf);
        o.close(strl);
    };
    stream("vids", fixtures::fourcc("MJPG"), 1, 25, frames, 0, picture.streams[0].format);
    // WAVEFORMATEX: PCM, 2 channels, 44100 Hz, 16 bits.
    const std::vector<uint8_t> wave = {1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0, 0, 0};
    stream("auds", 0, 1, 44100, uint32_t(uint64_t(frames) * audioBytes / 4), 4, wave);
    o.close(hdrl);
    return o.bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.avi FRAMES VIDEO_BYTES [AUDIO_BYTES]\n", argv[0]);
        return 2;
    }
    const uint32_t frames = uint32_t(std::atol(argv[2]));
    const uint32_t videoBytes = uint32_t(std::atol(argv[3]));
    const uint32_t audioBytes = argc > 4 ? uint32_t(std::atol(argv[4])) : 7056;
    const fixtures::AviLayout picture = fixtures::makeLayout({.codec = fixtures::Codec::Mjpeg, .frames = 1});
    const std::vector<uint8_t>& jpeg = picture.chunks[0].data;
    if (videoBytes < jpeg.size() || 12 + uint64_t(frames) * (16 + videoBytes + audioBytes + 32) > kMostRiffBytes) {
        std::fprintf(stderr, "chunks too small for the picture, or more than one RIFF holds\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const Writer w{fd};
    const std::vector<uint8_t> hdrl = header(frames, audioBytes, picture);
    const uint64_t movi = 12 + hdrl.size();
    Out index;
    uint64_t at = movi + 12;
    for (uint32_t f = 0; f < frames; ++f) {
        for (bool video : {true, false}) {
            const uint32_t size = video ? videoBytes : audioBytes;
            Out chunk;
            chunk.tag(video ? "00dc" : "01wb");
            chunk.u32(size);
            if (video) chunk.raw(jpeg);
            w.at(at, chunk.bytes);
            index.tag(video ? "00dc" : "01wb");
            index.u32(kKeyframe);
            index.u32(uint32_t(at - movi - 8));
            index.u32(size);
            at += 8 + size + (size & 1);
        }
    }
    Out tail;
    tail.tag("idx1");
    tail.u32(uint32_t(index.bytes.size()));
    tail.raw(index.bytes);
    w.at(at, tail.bytes);
    Out top;
    top.tag("RIFF");
    top.u32(uint32_t(at + tail.bytes.size() - 8));
    top.tag("AVI ");
    top.raw(hdrl);
    top.tag("LIST");
    top.u32(uint32_t(at - movi - 8));
    top.tag("movi");
    w.at(0, top.bytes);
    return ::close(fd) == 0 ? 0 : 1;
}
