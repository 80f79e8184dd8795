#include "platform/decoder/decoder_error.h"
#include "platform/decoder/media_file.h"
#include "platform/decoder/read_ahead.h"
#include "platform/decoder/source_cache.h"
#include "platform/decoder/video_source.h"
#include "tests/support/fixtures/ffmpeg_tool.h"
#include "tests/support/fixtures/damage.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <thread>

using decoder::AviFile;
using decoder::VideoSource;
using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

// One clip to generate and the name it is reported under. In cases() the name also becomes part of
// the test's name, so there it has to be unique and made of letters, digits and underscores only,
// or GoogleTest rejects it.
struct Case {
    const char* name;
    FixtureSpec spec;
};

// A sample of what else turns up inside AVI files, from FFmpeg's encoders.
FixtureSpec other(const char* encoder, const char* fourcc, const char* pixelFormat, int bframes = 0)
{
    // The size stays at the spec's default. 24 frames with a gop of 8 give three groups, so random
    // requests also land in groups after the first. Designated initializers have to follow the
    // order in which FixtureSpec declares its fields.
    return {.codec = Codec::Other, .frames = 24, .gop = 8, .bframes = bframes, .encoder = encoder, .fourcc = fourcc,
            .pixelFormat = pixelFormat};
}

std::vector<Case> cases()
{
    // The odd sizes bring in row padding: 33 pixels of 24 bits are 99 bytes, which a bitmap row
    // rounds up to 100. The empty chunks sit where counting is hardest: at 0 and 1, with no
    // earlier picture to repeat; at the very end, as 19 of 20 frames; and at 26 and 27, just past
    // a multiple of the gop of 25.
    return {
        {"bgr24_odd_width", {.codec = Codec::Bgr24, .width = 33, .height = 25, .frames = 12}},
        {"bgr24_top_down", {.codec = Codec::Bgr24TopDown, .width = 34, .height = 20, .frames = 6}},
        {"pal8", {.codec = Codec::Pal8, .width = 31, .height = 17, .frames = 6}},
        {"mjpeg", {.codec = Codec::Mjpeg, .frames = 30}},
        {"mjpeg_odd_size", {.codec = Codec::Mjpeg, .width = 63, .height = 37, .frames = 8}},
        // 4:2:0 rows whose last block of 8 pixels runs past the bitmap's row.
        {"mjpeg_width_no_multiple_of_8", {.codec = Codec::Mjpeg, .width = 70, .height = 40, .frames = 6}},
        {"h264_1366_wide", {.codec = Codec::H264, .width = 1366, .height = 32, .frames = 12, .gop = 6, .bframes = 2}},
        {"mpeg4_bframes", {.codec = Codec::Mpeg4, .frames = 60, .gop = 12, .bframes = 2}},
        {"mpeg4_open_gop", {.codec = Codec::Mpeg4, .frames = 90, .gop = 12, .bframes = 2, .openGop = true}},
        {"mpeg4_packed", {.codec = Codec::Mpeg4Packed, .frames = 60, .gop = 12, .bframes = 1}},
        {"h264_gop250_bframes", {.codec = Codec::H264, .frames = 520, .gop = 250, .bframes = 3}},
        {"h264_open_gop", {.codec = Codec::H264, .frames = 120, .gop = 30, .bframes = 3, .openGop = true}},
        {"one_frame", {.codec = Codec::Mjpeg, .width = 32, .height = 24, .frames = 1}},
        {"divx3", other("msmpeg4", "DIV3", "yuv420p")},
        {"xvid", other("libxvid", "XVID", "yuv420p", 2)},
        {"mpeg2_bframes", other("mpeg2video", "mpg2", "yuv420p", 2)},
        {"mpeg1", other("mpeg1video", "mpg1", "yuv420p", 2)},
        {"huffyuv", other("huffyuv", "HFYU", "yuv422p")},
        {"ffv1", other("ffv1", "FFV1", "yuv420p")},
        {"ut_video", other("utvideo", "ULY0", "yuv420p")},
        {"msvideo1", other("msvideo1", "CRAM", "rgb555le")},
        {"cinepak", other("cinepak", "cvid", "rgb24")},
        {"flv1", other("flv", "FLV1", "yuv420p")},
        {"vp8", other("libvpx", "VP80", "yuv420p")},
        {"hevc_bframes", other("libx265", "HEVC", "yuv420p", 2)},
        {"prores", other("prores", "apcn", "yuv422p10le")},
        {"audio_before_video", {.codec = Codec::Mjpeg, .width = 48, .height = 32, .frames = 10, .audioFirst = true}},
        {"zero_length_chunks", {.codec = Codec::Mjpeg, .width = 48, .height = 32, .frames = 20, .emptyChunks = {3, 4, 11, 19}}},
        {"leading_zero_length_chunks", {.codec = Codec::Mjpeg, .width = 48, .height = 32, .frames = 12, .emptyChunks = {0, 1, 11}}},
        {"h264_zero_length_chunks", {.codec = Codec::H264, .frames = 80, .gop = 25, .bframes = 3, .emptyChunks = {10, 26, 27}}},
        {"h264_leading_zero_length_chunks", {.codec = Codec::H264, .frames = 40, .gop = 12, .bframes = 3, .emptyChunks = {0, 1}}},
        {"mpeg4_not_coded_vops", {.codec = Codec::Mpeg4, .frames = 30, .gop = 12, .notCodedChunks = {5, 6, 13}}},
        {"mpeg4_without_index", {.codec = Codec::Mpeg4, .frames = 30, .gop = 12, .bframes = 2, .index = false}},
    };
}

// Compares the whole pixel buffer, row padding included, so the expected bytes must have the
// bitmap's row order and stride as well as its colours.
bool samePixels(const decoder::DibImage& image, const std::vector<uint8_t>& expected)
{
    size_t n = image.stride() * size_t(image.height());
    // The size is checked first, which keeps memcmp from reading past the end of a shorter
    // expected buffer.
    return expected.size() == n && std::memcmp(image.bits(), expected.data(), n) == 0;
}

// A long-GOP clip of the default size, written into dir as clip.avi.
std::string writeClip(const testing_support::TempDir& dir, Codec codec, int frames, int gop, int bframes,
                      std::set<int> emptyChunks = {})
{
    // The name within dir is fixed, so a second call with the same directory overwrites the first
    // clip.
    fixtures::writeAvi(dir.file("clip.avi"), {.codec = codec, .frames = frames, .gop = gop, .bframes = bframes,
                                              .emptyChunks = std::move(emptyChunks)});
    return dir.file("clip.avi");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; the clip comes from GetParam() and everything else is local to the
// test body.
class FrameExactness : public ::testing::TestWithParam<Case> {};

// Every frame, asked for in order and then in a shuffled order, equals the
// independent front-to-back decode of the same file.
TEST_P(FrameExactness, MatchesSequentialReferenceInAnyOrder)
{
    const FixtureSpec& spec = GetParam().spec;
    testing_support::TempDir dir;
    std::string path = dir.file("clip.avi");
    fixtures::writeAvi(path, spec);
    std::set<int> repeats = spec.emptyChunks;  // chunks that show the picture before them
    repeats.insert(spec.notCodedChunks.begin(), spec.notCodedChunks.end());
    // The loops below index ref.frames by frame number, so a chunk without a picture of its own
    // needs an entry too. The set tells the reference decode which chunks those are.
    fixtures::ReferenceFrames ref = fixtures::referenceDecode(path, repeats, spec.frames);

    VideoSource source(std::make_shared<AviFile>(path));
    ASSERT_EQ(source.info().frameCount, spec.frames);
    // Valid numbers run from 0 to frames - 1, and a number on either side gives null instead of
    // throwing. Asking before the first real frame also shows that a refused request does not
    // disturb the sequence that follows.
    ASSERT_EQ(source.frame(-1), nullptr);
    ASSERT_EQ(source.frame(spec.frames), nullptr);

    std::vector<int> order(size_t(spec.frames));
    std::iota(order.begin(), order.end(), 0);
    for (int n : order) {
        auto image = source.frame(n);
        ASSERT_NE(image, nullptr) << "frame " << n;
        ASSERT_EQ(image->width(), spec.width);
        ASSERT_EQ(image->height(), spec.height);
        ASSERT_TRUE(samePixels(*image, ref.frames[size_t(n)])) << "frame " << n << " in sequence";
    }
    // A fixed seed makes a failing order repeatable with the same standard library. Another
    // library may shuffle differently, since the standard fixes the output of mt19937 but not the
    // algorithm of std::shuffle.
    unsigned seed = 20261222;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // A random request may have to decode from a key frame far back, up to 249 chunks in the clip
    // with a gop of 250, so long clips are sampled. Cutting after the shuffle spreads the 60 over
    // the whole clip; cutting before it would test only the first 60 frames.
    if (order.size() > 60) order.resize(60);
    // A new source starts without the decoder state of the pass above, so its very first request
    // can already fall in the middle of a group.
    VideoSource fresh(std::make_shared<AviFile>(path));
    for (int n : order) {
        auto image = fresh.frame(n);
        ASSERT_NE(image, nullptr) << "frame " << n << ", seed " << seed;
        ASSERT_TRUE(samePixels(*image, ref.frames[size_t(n)])) << "frame " << n << " at random, seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FrameExactness, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Front to back, every chunk is decoded once: the decoder stays warm between
// requests, to the last frame of a stream with B-frames, across open GOPs too.
TEST(WarmDecoding, SequentialRequestsDecodeEachChunkOnce)
{
    const FixtureSpec clips[] = {
        {.codec = Codec::H264, .frames = 300, .gop = 100, .bframes = 3},
        {.codec = Codec::H264, .frames = 120, .gop = 30, .bframes = 3, .openGop = true},
        {.codec = Codec::Mpeg4, .frames = 120, .gop = 12, .bframes = 2, .openGop = true},
    };
    for (const FixtureSpec& spec : clips) {
        testing_support::TempDir dir;
        fixtures::writeAvi(dir.file("clip.avi"), spec);
        VideoSource source(std::make_shared<AviFile>(dir.file("clip.avi")));
        // Opening a source may itself decode something, so only the growth from here on is
        // counted.
        uint64_t primed = source.chunksDecoded();
        for (int n = 0; n < spec.frames; ++n) ASSERT_NE(source.frame(n), nullptr) << n;
        // The count has to match exactly: 300 requests, 300 chunks. Starting again from the key
        // frame even once would show, as frame 99 of a gop of 100 would alone cost 100 chunks.
        EXPECT_EQ(source.chunksDecoded() - primed, uint64_t(spec.frames)) << int(spec.codec);
    }
}

// A frame that gives no picture is remembered as the last picture is: asked
// for again, as a caller decoding ahead of another does, it costs no decoding.
TEST(WarmDecoding, AFrameWithoutPictureAskedAgainIsNotDecodedAgain)
{
    const struct {
        FixtureSpec spec;
        int damaged;
    } clips[] = {
        {{.codec = Codec::Mjpeg, .frames = 6}, 3},
        {{.codec = Codec::Mpeg4, .frames = 12, .gop = 6}, 6},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(int(clip.spec.codec));
        testing_support::TempDir dir;
        fixtures::writeFile(dir.file("clip.avi"),
                            fixtures::damaged(fixtures::makeAvi(clip.spec), clip.damaged, fixtures::Damage::Zeroed));
        VideoSource source(std::make_shared<AviFile>(dir.file("clip.avi")));
        ASSERT_EQ(source.frame(clip.damaged), nullptr);
        const uint64_t decoded = source.chunksDecoded();
        EXPECT_EQ(source.frame(clip.damaged), nullptr);
        EXPECT_EQ(source.chunksDecoded(), decoded);
        EXPECT_NE(source.frame(clip.damaged - 1), nullptr);
        EXPECT_EQ(source.frame(clip.damaged), nullptr);
    }
}

// A decode that has sent the end of the stream has given every picture it
// will: the frames after that give none cost no decoding, and the pictures
// before them are still what a source of their own gives.
TEST(WarmDecoding, FramesWithoutPictureAfterTheStreamEndedAreNotDecodedAgain)
{
    const struct {
        FixtureSpec spec;
        int firstLost;  // the chunks from here to the end are zeroed, and their frames give no picture
        int before;     // a frame before them that gives one
    } clips[] = {
        {{.codec = Codec::Mpeg4, .frames = 12, .gop = 6, .bframes = 2}, 9, 8},
        {{.codec = Codec::H264, .frames = 12, .gop = 6, .bframes = 2}, 6, 5},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(int(clip.spec.codec));
        testing_support::TempDir dir;
        std::vector<uint8_t> avi = fixtures::makeAvi(clip.spec);
        for (int lost = clip.firstLost; lost < clip.spec.frames; ++lost)
            avi = fixtures::damaged(std::move(avi), lost, fixtures::Damage::Zeroed);
        fixtures::writeFile(dir.file("clip.avi"), avi);
        VideoSource source(std::make_shared<AviFile>(dir.file("clip.avi")));
        VideoSource alone(std::make_shared<AviFile>(dir.file("clip.avi")));
        ASSERT_EQ(source.frame(clip.firstLost), nullptr);
        const uint64_t decoded = source.chunksDecoded();
        for (int n = clip.firstLost + 1; n < clip.spec.frames; ++n) EXPECT_EQ(source.frame(n), nullptr) << n;
        EXPECT_EQ(source.chunksDecoded(), decoded);
        for (int n = clip.before; n > clip.before - 3; --n) {
            auto picture = source.frame(n), own = alone.frame(n);
            ASSERT_NE(own, nullptr) << n;
            ASSERT_NE(picture, nullptr) << n;
            ASSERT_EQ(picture->packedSize(), own->packedSize()) << n;
            EXPECT_EQ(std::memcmp(picture->packed(), own->packed(), own->packedSize()), 0) << n;
        }
    }
}

// Positions outside the file have no picture in every container: a caller
// asks for -1, and a read-ahead, after the last frame, for the one after it.
TEST(FramesOutsideTheFile, HaveNoPictureInEveryContainer)
{
    testing_support::TempDir dir;
    for (const char* name : {"clip.webm", "clip.mp4", "clip.mkv"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        fixtures::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v", "6", "-g", "3", path});
        auto source = std::make_shared<VideoSource>(decoder::MediaFile::open(path));
        const int32_t frames = source->info().frameCount;
        ASSERT_EQ(frames, 6);
        for (int32_t outside : {-1, INT32_MIN, frames, INT32_MAX}) {
            EXPECT_EQ(source->frame(outside), nullptr) << outside;
            EXPECT_EQ(source->decoded(outside), nullptr) << outside;
        }
        decoder::ReadAhead ahead(source);
        EXPECT_NE(ahead.frame(frames - 1), nullptr);
        EXPECT_EQ(ahead.frame(frames), nullptr);
    }
}

// The cache hands out the same warm source for the same file, and reads a file
// afresh once it has changed on disk.
TEST(WarmDecoding, CacheKeysByTheFilesIdentity)
{
    testing_support::TempDir dir;
    std::string path = dir.file("clip.avi");
    FixtureSpec spec;
    fixtures::writeAvi(path, spec);
    decoder::SourceCache cache;
    auto file = cache.file(path);
    auto source = cache.source(file);
    // These compare pointers: the cache must return the same object, not an equal one, or the warm
    // decoder would be lost.
    EXPECT_EQ(cache.file(path), file);
    EXPECT_EQ(cache.source(cache.file(path)), source);
    // The path stays the same while the content changes, so a cache keyed by path alone would fail
    // here. The old file is still held in this scope, so the new object cannot reuse its address
    // and pass for it.
    spec.frames = 4;
    fixtures::writeAvi(path, spec);
    auto changed = cache.file(path);
    EXPECT_NE(changed, file);
    EXPECT_EQ(cache.source(changed)->info().frameCount, 4);
}

// Decoding on several threads keeps every frame where it belongs.
TEST(ThreadedDecoding, FrontToBackMatchesTheReference)
{
    for (Codec codec : {Codec::H264, Codec::Mpeg4}) {
        testing_support::TempDir dir;
        const int frames = 90;
        // One empty chunk lies in the first group of 30 and one in the second. With several chunks
        // in work at once a picture can come out some calls after its chunk went in, so a miscount
        // at an empty chunk would shift the frames behind it.
        const std::set<int> empty = {7, 50};
        const std::string clip = writeClip(dir, codec, frames, 30, 2, empty);
        fixtures::ReferenceFrames ref = fixtures::referenceDecode(clip, empty, frames);
        VideoSource source(std::make_shared<AviFile>(clip), 4);
        for (int n = 0; n < frames; ++n) {
            auto image = source.frame(n);
            ASSERT_NE(image, nullptr) << n;
            ASSERT_TRUE(samePixels(*image, ref.frames[size_t(n)])) << "frame " << n;
        }
    }
}

// A picture taken undecoded and converted on another thread is the same
// picture that frame() gives.
TEST(DecodedFrames, ConvertOnAnyThreadToTheSamePicture)
{
    for (Codec codec : {Codec::Mjpeg, Codec::H264, Codec::Bgr24}) {
        testing_support::TempDir dir;
        const int frames = 12;
        // Chunk 4 is empty, so the comparison also covers a picture that is handed out for a
        // second time. B-frames are asked for only with H.264.
        const std::string clip = writeClip(dir, codec, frames, 5, codec == Codec::H264 ? 2 : 0, {4});
        VideoSource viaFrame(std::make_shared<AviFile>(clip));
        VideoSource viaDecoded(std::make_shared<AviFile>(clip));
        for (int n = 0; n < frames; ++n) {
            auto expected = viaFrame.frame(n);
            auto picture = viaDecoded.decoded(n);
            ASSERT_NE(picture, nullptr) << n;
            decoder::DibImage converted;
            bool ok = false;
            // The thread is joined at once, so the objects captured by reference outlive it and ok
            // can be read without a lock. The conversion runs away from the decoding thread, but
            // never at the same time as it.
            std::thread([&] { ok = picture->toDib(converted); }).join();
            ASSERT_TRUE(ok) << n;
            // Equal sizes are required before the bytes are compared, since memcmp reads the
            // expected length from both buffers.
            ASSERT_EQ(converted.packedSize(), expected->packedSize());
            EXPECT_EQ(std::memcmp(converted.packed(), expected->packed(), expected->packedSize()), 0) << n;
        }
        // One past the last frame gives null, as frame() does.
        EXPECT_EQ(viaDecoded.decoded(frames), nullptr);
    }
}

// The rows handed on band by band are the bitmap's, top to bottom: pictures
// converted in bands (4:2:0 and 4:2:2, a last band cut short, widths that are
// no multiple of 8) and whole (an odd height, 4:4:4, raw and paletted frames).

// A decoded picture is the caller's as long as it holds it: the memory of a
// decoder that is gone serves the decoders after it, never a picture in use.
TEST(DecodedFrames, OutliveTheirDecoderUnchanged)
{
    for (Codec codec : {Codec::Mpeg4, Codec::H264, Codec::Mjpeg}) {
        SCOPED_TRACE(int(codec));
        testing_support::TempDir dir;
        const int frames = 12;
        const std::string clip = writeClip(dir, codec, frames, 6, codec == Codec::Mjpeg ? 0 : 2, {});
        std::vector<std::shared_ptr<const decoder::DecodedFrame>> kept;
        std::vector<std::shared_ptr<const decoder::DibImage>> expected;
        {
            VideoSource first(std::make_shared<AviFile>(clip));
            for (int n : {1, 7, 3}) {
                kept.push_back(first.decoded(n));
                expected.push_back(first.frame(n));
                ASSERT_NE(kept.back(), nullptr) << n;
            }
        }
        VideoSource next(std::make_shared<AviFile>(clip));
        for (int n = frames - 1; n >= 0; --n) ASSERT_NE(next.frame(n), nullptr) << n;
        for (size_t i = 0; i < kept.size(); ++i) {
            decoder::DibImage converted;
            ASSERT_TRUE(kept[i]->toDib(converted));
            ASSERT_EQ(converted.packedSize(), expected[i]->packedSize());
            EXPECT_EQ(std::memcmp(converted.packed(), expected[i]->packed(), converted.packedSize()), 0) << i;
        }
    }
}

// One converter serves them all, as a thread's does.
TEST(DecodedFrames, RowsInBandsAreTheBitmapsRows)
{
    // Differs from other() in that the size can be chosen, while the frame count is fixed at 3.
    auto mjpeg = [](const char* pixelFormat, int width, int height) {
        return FixtureSpec{.codec = Codec::Other, .width = width, .height = height, .frames = 3, .encoder = "mjpeg",
                           .fourcc = "MJPG", .pixelFormat = pixelFormat};
    };
    // The order matters: the clip 62 pixels wide comes after clips of 64, 66 and 70 on the same
    // thread, so whatever a converter keeps from wider rows is still around when the narrower ones
    // are converted.
    const Case shapes[] = {
        {"mjpeg_420_three_bands", mjpeg("yuvj420p", 64, 48)},
        {"mjpeg_420_short_last_band", mjpeg("yuvj420p", 66, 50)},
        {"mjpeg_422_odd_width", mjpeg("yuvj422p", 63, 36)},
        {"mjpeg_444", mjpeg("yuvj444p", 40, 34)},
        {"mjpeg_odd_height", mjpeg("yuvj420p", 64, 37)},
        {"h264_420", {.codec = Codec::H264, .width = 70, .height = 40, .frames = 3}},
        {"mjpeg_420_after_wider", mjpeg("yuvj420p", 62, 32)},
        {"bgr24", {.codec = Codec::Bgr24, .width = 33, .height = 25, .frames = 3}},
        {"pal8", {.codec = Codec::Pal8, .width = 31, .height = 17, .frames = 3}},
    };
    for (const Case& c : shapes) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string clip = dir.file("clip.avi");
        fixtures::writeAvi(clip, c.spec);
        VideoSource source(std::make_shared<AviFile>(clip));
        for (int n = 0; n < c.spec.frames; ++n) {
            auto picture = source.decoded(n);
            ASSERT_NE(picture, nullptr) << n;
            decoder::DibImage bitmap;
            ASSERT_TRUE(picture->toDib(bitmap)) << n;
            // Only the pixels of a row are compared, not its padding: 63 pixels are 189 bytes, and
            // the rows handed on need not be padded like the bitmap's.
            const size_t rowBytes = size_t(bitmap.width()) * 3;
            // Counts the rows received so far, so row r of a band is row y + r of the bitmap.
            int32_t y = 0;
            // The stride is signed, which lets a band's rows run upwards in memory; top is the
            // first row to show either way.
            const bool ok = picture->toRows([&](const uint8_t* top, int32_t rows, std::ptrdiff_t stride) {
                // The bound keeps topRow in range should too many rows arrive. They are still
                // added to y, so the check after the call reports them.
                for (int32_t r = 0; r < rows && y + r < bitmap.height(); ++r)
                    EXPECT_EQ(std::memcmp(top + stride * r, bitmap.topRow(y + r), rowBytes), 0) << "row " << y + r;
                y += rows;
            });
            EXPECT_TRUE(ok) << n;
            // The callback checks only rows it receives, so a missing last band shows up only in
            // this total.
            EXPECT_EQ(y, bitmap.height()) << n;
        }
    }
}

// Reading ahead changes what costs time, never which picture comes: forwards,
// backwards and past the end, and going away while it decodes.
TEST(ReadAheadFrames, GiveTheSourcesPictures)
{
    testing_support::TempDir dir;
    const std::string clip = writeClip(dir, Codec::H264, 40, 10, 2);
    VideoSource plain(std::make_shared<AviFile>(clip));
    auto ahead = std::make_unique<decoder::ReadAhead>(std::make_shared<VideoSource>(std::make_shared<AviFile>(clip)));
    // The steps go forwards, jump to 20, go back to 5, and then reach 39, the last frame, which
    // leaves nothing to read ahead. 40 must give null in both sources, and 38 shows that reading
    // goes on normally afterwards.
    for (int n : {0, 1, 2, 3, 20, 21, 5, 39, 40, 38}) {
        auto expected = plain.frame(n);
        auto got = ahead->frame(n);
        ASSERT_EQ(got == nullptr, expected == nullptr) << n;
        if (expected) {
            EXPECT_EQ(std::memcmp(got->packed(), expected->packed(), expected->packedSize()), 0) << n;
        }
    }
    // The picture itself is not needed; the request sets reading ahead going again, so that the
    // object is destroyed with work possibly under way. This part passes if destruction neither
    // hangs nor crashes.
    ahead->frame(10);
    ahead.reset();  // while frame 11 may still be decoding
}

// Uncompressed frames come out upright and unchanged, whichever way the file
// stores its rows.
TEST(RawFrames, ComeOutUprightAndExact)
{
    for (Codec codec : {Codec::Bgr24, Codec::Bgr24TopDown}) {
        testing_support::TempDir dir;
        const FixtureSpec spec{.codec = codec, .width = 33, .height = 21, .frames = 3};
        fixtures::writeAvi(dir.file("raw.avi"), spec);
        VideoSource source(std::make_shared<AviFile>(dir.file("raw.avi")));
        // Frame 2 rather than 0, so that a wrong chunk offset or frame size would show as well.
        auto image = source.frame(2);
        ASSERT_NE(image, nullptr);
        // The expected pixels come from the pattern the clip was drawn from, not from a decode, so
        // a flip made alike by two decoders could not hide.
        std::vector<uint8_t> rgb = fixtures::patternRgb(2, spec.width, spec.height);
        // The bitmap stores blue, green, red and the pattern red, green, blue, hence 2 - c. In the
        // top row, pixel 1 has its blue in bitmap byte 3 and in pattern byte 5.
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image->topRow(y)[3 * x + c], rgb[size_t(y * spec.width + x) * 3 + size_t(2 - c)])
                        << "pixel " << x << "," << y;
    }
}

TEST(Opening, RefusesWhatIsNotAReadableAvi)
{
    testing_support::TempDir dir;
    // With 13 bytes this is longer than the 12 bytes of a RIFF header, so it is refused for its
    // content and not for being short. The next file is proper RIFF, but of the form WAVE.
    fixtures::writeFile(dir.file("text.avi"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'});
    fixtures::writeFile(dir.file("wave.avi"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_THROW(AviFile(dir.file("missing.avi")), decoder::OpenError);
    EXPECT_THROW(AviFile(dir.file("text.avi")), decoder::OpenError);
    EXPECT_THROW(AviFile(dir.file("wave.avi")), decoder::OpenError);
    // A directory exists and has a path, but has to fail with the same error as a missing file.
    EXPECT_THROW(AviFile(dir.path().string()), decoder::OpenError);

    // A file with sound only is still a valid AVI: opening it succeeds, and the error comes when a
    // VideoSource is made from it, with a type of its own.
    fixtures::writeAvi(dir.file("audio.avi"), {.noVideo = true});
    auto file = std::make_shared<AviFile>(dir.file("audio.avi"));
    EXPECT_FALSE(file->video().has_value());
    // The braces are needed: VideoSource(file) as a statement would declare a new variable called
    // file.
    EXPECT_THROW(VideoSource{file}, decoder::NoVideoError);
}

// A file cut off while it was written, its index lost with its end, is as long
// as the chunks that made it to disk, and every one of them decodes.
TEST(Opening, TruncatedFileGivesTheFramesItStillHolds)
{
    testing_support::TempDir dir;
    std::vector<uint8_t> bytes = fixtures::makeAvi({.codec = Codec::Mjpeg, .frames = 20});
    // Keeping 60 percent leaves roughly 12 of the 20 frames. The bounds below are wide because
    // compressed chunks differ in size, so the exact number is not fixed.
    bytes.resize(bytes.size() * 6 / 10);
    fixtures::writeFile(dir.file("cut.avi"), bytes);
    VideoSource source(std::make_shared<AviFile>(dir.file("cut.avi")));
    const int32_t frames = source.info().frameCount;
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 20);
    for (int32_t n = 0; n < frames; ++n) EXPECT_NE(source.frame(n), nullptr) << n;
    EXPECT_EQ(source.frame(frames), nullptr);
}

// The stream's length is the header's, also when the index holds more chunks.
TEST(Opening, LengthIsTheHeaders)
{
    testing_support::TempDir dir;
    // Ten chunks are written but the header says 7, so frame 6 is the last one and frame 7 gives
    // null although its chunk is in the file.
    fixtures::writeAvi(dir.file("short.avi"), {.frames = 10, .headerLength = 7});
    VideoSource source(std::make_shared<AviFile>(dir.file("short.avi")));
    EXPECT_EQ(source.info().frameCount, 7);
    EXPECT_NE(source.frame(6), nullptr);
    EXPECT_EQ(source.frame(7), nullptr);
}

}  // namespace
