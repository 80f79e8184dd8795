#pragma once

// The small vocabulary of RIFF files: four-character codes, little-endian
// fields, and what a chunk id says about the stream it belongs to.

#include <cstdint>

namespace decoder::riff {

constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// "00dc" -> 0; -1 when the first two characters are not digits.
inline int streamOfChunk(uint32_t id)
{
    int a = int(id & 0xff) - '0', b = int((id >> 8) & 0xff) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
    return a * 10 + b;
}

// Every character a printable ASCII one, as the ids of real chunks are.
inline bool printable(uint32_t id)
{
    for (int i = 0; i < 4; ++i) {
        unsigned c = (id >> (8 * i)) & 0xff;
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// A chunk of stream `stream`'s pictures: "NNdc", "NNdb" or "NNiv".
inline bool isVideoChunk(uint32_t id, int stream)
{
    if (streamOfChunk(id) != stream) return false;
    char c = char((id >> 16) & 0xff), d = char((id >> 24) & 0xff);
    return (c == 'd' && (d == 'c' || d == 'b')) || (c == 'i' && d == 'v');
}

// A change of stream `stream`'s palette: "NNpc" (AVIPALCHANGE).
inline bool isPaletteChunk(uint32_t id, int stream)
{
    return streamOfChunk(id) == stream && char((id >> 16) & 0xff) == 'p' && char((id >> 24) & 0xff) == 'c';
}

// A chunk of stream `stream`'s sound: "NNwb".
inline bool isAudioChunk(uint32_t id, int stream)
{
    return streamOfChunk(id) == stream && char((id >> 16) & 0xff) == 'w' && char((id >> 24) & 0xff) == 'b';
}

// Whether a chunk id is one of a stream's data chunks: isVideoChunk or isAudioChunk.
using ChunkTest = bool (*)(uint32_t id, int stream);

// A data chunk of any stream: two digits, then two lower-case letters.
inline bool isStreamChunk(uint32_t id)
{
    char c = char((id >> 16) & 0xff), d = char((id >> 24) & 0xff);
    return streamOfChunk(id) >= 0 && c >= 'a' && c <= 'z' && d >= 'a' && d <= 'z';
}

}  // namespace decoder::riff
