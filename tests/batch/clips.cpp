/*
 * Makes the videos the batch tests run on and computes the JPEGs their stills are compared with.
 * The AVI fixtures are written together on the first call of TestClips(), while the FFmpeg files
 * and the large clip wait until they are asked for and land in the same folder. Function-local
 * statics hold the paths, so each file is made once and the returned references stay valid.
 * ReferenceJpegs() decodes a clip itself and compresses the chosen frames.
 */
#include "tests/batch/clips.h"

#include "convert/jpeg_writer.h"
#include "platform/decoder/video_source.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/recordings.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace batch_test {
namespace {

Clips makeClips()
{
    // Static because the paths returned in Clips point into this folder and are used long after
    // this call.
    static testing_support::TempDir folder;
    Clips c;
    c.dir = folder.path();
    c.mjpeg = folder.file("clip01.avi");
    fixtures::writeAvi(c.mjpeg, fixtures::FixtureSpec{.codec = fixtures::Codec::Mjpeg, .frames = 20});

    c.h264 = folder.file("Take 3.avi");
    fixtures::writeAvi(c.h264, fixtures::FixtureSpec{.codec = fixtures::Codec::H264, .frames = 40, .gop = 12, .bframes = 2});

    c.openGop = folder.file("gop.avi");
    fixtures::writeAvi(c.openGop, fixtures::FixtureSpec{.codec = fixtures::Codec::Mpeg4, .frames = 60, .gop = 12, .bframes = 2,
                                                        .openGop = true});

    // MEncoder writes a frame it duplicates as an empty chunk, also before
    // the first picture.
    c.leadingEmpty = folder.file("dup.avi");
    fixtures::writeAvi(c.leadingEmpty, fixtures::FixtureSpec{.codec = fixtures::Codec::Mpeg4, .frames = 30, .gop = 12,
                                                             .bframes = 2, .emptyChunks = {0, 1}});

    c.longClip = folder.file("long.avi");
    // 65,540 is four more than 65,536, so the last frame numbers do not fit in 16 bits; at 8x8 a
    // raw picture takes only 192 bytes.
    fixtures::writeAvi(c.longClip, fixtures::FixtureSpec{.codec = fixtures::Codec::Bgr24, .width = 8, .height = 8, .frames = 65540});

    c.damaged = folder.file("damaged.avi");
    fixtures::AviLayout damaged =
        fixtures::makeLayout(fixtures::FixtureSpec{.codec = fixtures::Codec::Mjpeg, .width = 16, .height = 16, .frames = 12});
    // Index 10 is the eleventh frame. The bytes are overwritten in place, so the chunk keeps its
    // size and the frames around it are untouched.
    std::fill(damaged.chunks[10].data.begin(), damaged.chunks[10].data.end(), uint8_t(0x5a));
    fixtures::writeFile(c.damaged, fixtures::writeAvi(damaged));

    c.empty = folder.file("empty.avi");
    const fixtures::Recording started = fixtures::Record(
        fixtures::Writer::OpenCv,
        fixtures::makeLayout(fixtures::FixtureSpec{.codec = fixtures::Codec::Mjpeg, .width = 16, .height = 16, .frames = 2}));
    // The layout has two frames so that there is a first video chunk whose header gives the point
    // to cut at.
    fixtures::writeFile(c.empty, fixtures::KilledAt(started, started.video.front().header));

    c.audio = folder.file("audio.avi");
    fixtures::FixtureSpec audio;
    audio.noVideo = true;
    fixtures::writeAvi(c.audio, audio);

    c.text = folder.file("notes.avi");
    std::ofstream(c.text) << "not a video\n";
    return c;
}

// Expects three bytes a pixel in blue, green, red order. Rows are packed without padding, hence
// the stride of w * 3; for the second pixel (x = 3) out[3] takes the red from bgr[5].
std::vector<uint8_t> compressTopDownRgb(const decoder::DibImage& dib, int quality)
{
    const int w = dib.width(), h = dib.height();
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* bgr = dib.topRow(y);
        uint8_t* out = &rgb[size_t(y) * size_t(w) * 3];
        for (int x = 0; x < w * 3; x += 3) {
            out[x] = bgr[x + 2];
            out[x + 1] = bgr[x + 1];
            out[x + 2] = bgr[x];
        }
    }
    return avi2orv::CompressJpeg({w, h, rgb.data(), w * 3, avi2orv::TripleOrder::Rgb}, quality);
}

}  // namespace

const Clips& TestClips()
{
    // If makeClips() throws, the static stays uninitialised and the next call tries again.
    static const Clips clips = makeClips();
    return clips;
}

namespace {

std::string madeByFfmpeg(const std::string& name, const std::string& options)
{
    const std::string path = (TestClips().dir / name).string();
    // The shell parses this line: options must bring their own quotes, and the quoted path may
    // hold spaces but no single quote.
    const std::string command = "ffmpeg -v error -nostdin -y " + options + " '" + path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make " + name);
    return path;
}

const std::string& variableRateMkv()
{
    // settb makes one tick a millisecond, so the frames fall at 0, 53, 106, 120 ms and so on;
    // passthrough and the encoder time base keep these uneven times. The backslash stops the
    // filter parser from taking the comma in mod() as the end of the filter.
    static const std::string path =
        madeByFfmpeg("vfr.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2.4 -vf "
                                "'settb=1/1000,setpts=PTS+13*mod(N\\,3)' -fps_mode passthrough -enc_time_base 1:1000 "
                                "-c:v libx264 -g 12 -bf 2");
    return path;
}

const std::string& phoneMp4()
{
    // testsrc has no duration here and would run on; the limit of 75 frames ends it after 2.5
    // seconds.
    static const std::string path =
        madeByFfmpeg("phone.mp4", "-f lavfi -i testsrc=size=160x120:rate=30 -frames:v 75 -c:v libx264 -g 15 -bf 3");
    return path;
}

}  // namespace

const std::string& ClipPath(Clip clip)
{
    const Clips& c = TestClips();
    switch (clip) {
    case Clip::VariableRateMkv: return variableRateMkv();
    case Clip::Mp4: return phoneMp4();
    case Clip::Mjpeg: return c.mjpeg;
    case Clip::H264: return c.h264;
    case Clip::OpenGop: return c.openGop;
    case Clip::LeadingEmpty: return c.leadingEmpty;
    // Clip::Long arrives here.
    default: return c.longClip;
    }
}

const std::string& LargeClip()
{
    static const std::string path = [] {
        const std::string large = (TestClips().dir / "large.avi").string();
        fixtures::writeAvi(large, fixtures::FixtureSpec{.codec = fixtures::Codec::Mjpeg, .width = 1920, .height = 1080,
                                                        .frames = 30});
        return large;
    }();
    return path;
}

std::map<int32_t, std::vector<uint8_t>> ReferenceJpegs(const std::string& clip, std::vector<int32_t> positions,
                                                       int quality)
{
    // Sorted for binary_search and for back(), the last position to decode; positions is a copy,
    // so the caller's order is kept.
    std::sort(positions.begin(), positions.end());
    decoder::VideoSource source(std::make_shared<decoder::AviFile>(clip));
    std::map<int32_t, std::vector<uint8_t>> jpegs;
    for (int32_t position = 1; !positions.empty() && position <= positions.back(); ++position) {
        // Positions count from 1, frames from 0. Unwanted frames are decoded too: {5, 2} reads
        // frames 0 to 4 and keeps positions 2 and 5. A missing picture matters only at a wanted
        // position.
        std::shared_ptr<const decoder::DibImage> dib = source.frame(position - 1);
        if (!std::binary_search(positions.begin(), positions.end(), position)) continue;
        if (!dib)
            throw std::runtime_error("reference frame missing at position " + std::to_string(position));
        jpegs[position] = compressTopDownRgb(*dib, quality);
    }
    return jpegs;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes, whitespace included; a file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. The sort compares characters, so "10" comes before "2" and
    // numbered names follow their numbers only when padded to equal width.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace batch_test
