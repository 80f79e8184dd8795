#pragma once

// The fixture videos of the batch tests, made once per test program, and what
// the window would write for a frame of them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace batch_test {

struct Clips {
    std::filesystem::path dir;
    std::string mjpeg;     // clip01.avi: 20 MJPEG frames, 64x48
    std::string h264;      // "Take 3.avi": 40 H.264 frames with B-frames
    std::string openGop;   // gop.avi: 60 MPEG-4 frames whose keyframes B-frames before them refer to
    std::string leadingEmpty;  // dup.avi: 30 MPEG-4 chunks with B-frames, the first two zero-length (MEncoder)
    std::string longClip;  // long.avi: 65,540 raw frames, 8x8
    std::string damaged;   // damaged.avi: 12 MJPEG frames, 16x16, the eleventh garbage
    std::string empty;     // empty.avi: a video stream and not one frame, as a recorder killed at once leaves it
    std::string audio;     // audio.avi: no video stream
    std::string text;      // notes.avi: not an AVI file
};

const Clips& TestClips();

// Beside the AVIs, files of other containers as FFmpeg's command line writes
// them: vfr.mkv, 60 H.264 frames with B-frames at a rate that varies (frame n
// at 40n + 13 (n mod 3) ms), and phone.mp4, 75 H.264 frames with three
// B-frames in a row, 30 a second. Made when first asked for.
enum class Clip { Mjpeg, H264, OpenGop, LeadingEmpty, Long, VariableRateMkv, Mp4 };
const std::string& ClipPath(Clip clip);
// large.avi: 30 MJPEG frames of 1920x1080, each some milliseconds' work. Made
// when first asked for.
const std::string& LargeClip();

// For each position, CompressJpeg of the decoded frame laid out top-down in RGB,
// as the window's picture holds it. Frames are decoded front to back, from the
// first, so that a run that starts in the middle is checked against a decode
// that did not seek.
std::map<int32_t, std::vector<uint8_t>> ReferenceJpegs(const std::string& clip, std::vector<int32_t> positions,
                                                       int quality);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::vector<std::string> FileNames(const std::filesystem::path& dir);  // sorted

}  // namespace batch_test
