#pragma once

// The outside word on what each frame of a video is: FFmpeg's command line,
//   ffmpeg -i FILE -map 0:v:0 -fps_mode passthrough -vf scale=interl=-1 -pix_fmt rgb24
// every picture a decode from the start shows, after the edit list, once each
// and in presentation order, turned as the display matrix says (autorotate).
// Made once per file and kind within a test program, and kept until it ends.
// Not thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Md5 = std::array<uint8_t, 16>;

// One picture: RGB triples, top row first, no padding.
struct OracleFrame {
    int width = 0;
    int height = 0;
    Md5 md5{};                 // of those bytes, as `-f framemd5` hashes them
    std::vector<uint8_t> rgb;  // empty when only the digests were asked for
    // The place of a damaged picture FFmpeg makes of a packet the end of a
    // cut-off file cuts short: a reader shows no picture there.
    bool none = false;
};

struct OracleFrames {
    std::vector<OracleFrame> frames;
    // Of a damaged file: the frames whose pictures FFmpeg's decode does not
    // settle, as they come out otherwise on one decoding thread than on its
    // default threads (what it makes of damage in them or before them).
    std::vector<bool> unsettled;
    int exitCode = 0;  // of ffmpeg; only a damaged file's oracle may be other than 0
    std::string log;   // what ffmpeg said on stderr
};

enum class OracleKind {
    Pixels,   // every picture whole, through `-c:v ppm -f image2pipe`
    Digests,  // `-f framemd5`: one MD5 a frame, for files too long to hold
};

// Throws when ffmpeg fails on the file.
const OracleFrames& Oracle(const std::string& path, OracleKind kind = OracleKind::Pixels);

// For damaged and hostile files: what ffmpeg showed before it gave up, within
// a minute, whatever it ended with, and which of its frames are unsettled.
const OracleFrames& OracleOfDamaged(const std::string& path);

Md5 Md5Of(const uint8_t* data, size_t size);
std::string Hex(const Md5& md5);

}  // namespace testing_support
