/*
 * Runs TAVIcap over small generated clips and compares the bitmaps it writes with frames decoded
 * directly by VideoSource. A caller sets FileName, BitmapName and the range StartFr to EndFr, then
 * calls ExtractFrames, which fires OnStart, writes one file per available frame and fires OnStop.
 * The fixture binds the AVI library once for its suite, because without it ExtractFrames does
 * nothing. Each test works in a temporary folder, so the bitmaps found there are its own.
 */
#include "avi/avicap.h"
#include "avi/video.h"
#include "platform/decoder/video_source.h"
#include "platform/errors/errors.h"
#include "tests/support/avi_library.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fixtures::Codec;
using fixtures::FixtureSpec;

namespace {

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Puts the value together byte by byte, so the result does not depend on the machine's byte order
// or on alignment. Each byte is widened before its shift; a plain int could not hold a top byte of
// 128 or more shifted by 24.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class Extractor : public ::testing::Test {
protected:
    // Bound once for all tests of the suite and released after the last, since the binding belongs
    // to the process and not to one TAVIcap.
    static void SetUpTestSuite() { testing_support::bindAviLibraryOrExit(); }
    static void TearDownTestSuite() { UnloadAviLibrary(); }

    void SetUp() override
    {
        clip = dir.file("clip.avi");
        fixtures::writeAvi(clip, spec);
        cap.FileName = clip;
        // Only the front part of the name: an underscore, the frame number and ".bmp" are added,
        // so frame 5 goes to "swap_5.bmp".
        cap.BitmapName = dir.file("swap");
        cap.OnStart = [this](TAVIcap* sender) {
            EXPECT_EQ(sender, &cap);
            events += "start;";
        };
        cap.OnStop = [this](TAVIcap*) { events += "stop;"; };
    }

    std::vector<std::string> bitmaps() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".bmp") names.push_back(e.path().filename().string());
        // A folder is listed in no particular order, so the names are sorted for comparison. The
        // order is that of text, not of numbers: "swap_10.bmp" would come before "swap_9.bmp".
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempDir dir;
    const FixtureSpec spec{.codec = Codec::Mjpeg, .width = 40, .height = 30, .frames = 8};
    std::string clip;
    TAVIcap cap;
    std::string events;
};

// One frame gives exactly one bitmap file: the BMP layout with the frame's own
// pixels at full size, written between the two events.
TEST_F(Extractor, OneFrameIsOneBitmapOfThatFrame)
{
    cap.StartFr = cap.EndFr = 5;
    // Replaces the fixture's handler to look into the folder at the moment of the event, when no
    // file may exist yet.
    cap.OnStart = [this](TAVIcap*) {
        EXPECT_TRUE(bitmaps().empty());
        events += "start;";
    };
    cap.ExtractFrames();
    EXPECT_EQ(events, "start;stop;");
    ASSERT_EQ(bitmaps(), std::vector<std::string>{"swap_5.bmp"});

    std::vector<uint8_t> bmp = readAll(dir.file("swap_5.bmp"));
    // 54 bytes are the 14 of the file header and the 40 of the info header; the fields read below
    // all lie within them.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(&bmp[2]), bmp.size());
    // The pixels start directly after the headers, as a 24-bit bitmap needs no colour table.
    EXPECT_EQ(le32(&bmp[10]), 54u);
    EXPECT_EQ(le32(&bmp[14]), 40u);
    EXPECT_EQ(int32_t(le32(&bmp[18])), spec.width);
    EXPECT_EQ(int32_t(le32(&bmp[22])), spec.height);  // positive: bottom-up
    EXPECT_EQ(bmp[28], 24);

    decoder::VideoSource source(std::make_shared<decoder::AviFile>(clip));
    auto frame = source.frame(5);
    ASSERT_NE(frame, nullptr);
    // A 24-bit row of 40 pixels takes 120 bytes, already a multiple of four, so 30 rows make 3600
    // bytes and the file has 3654.
    size_t bits = frame->stride() * size_t(frame->height());
    ASSERT_EQ(bmp.size(), 54 + bits);
    // Equal bytes mean that the file also keeps the decoder's row order; nothing is flipped on the
    // way.
    EXPECT_EQ(std::memcmp(&bmp[54], frame->bits(), bits), 0);
}

TEST_F(Extractor, RangeWritesEachFrameAndSkipsWhatIsNotThere)
{
    cap.StartFr = 6;
    cap.EndFr = 9;  // 8 and 9 lie past the end of the 8-frame stream
    cap.ExtractFrames();
    EXPECT_EQ(events, "start;stop;");
    EXPECT_EQ(bitmaps(), (std::vector<std::string>{"swap_6.bmp", "swap_7.bmp"}));
}

TEST_F(Extractor, NothingHappensWithoutAFileOrARange)
{
    struct Case {
        std::string file;
        int32_t start, end;
    };
    fixtures::writeFile(dir.file("text.avi"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'v', 'i', '.', '.'});
    // A valid AVI that has no video stream, unlike the text file above, which is no AVI at all.
    fixtures::writeAvi(dir.file("audio.avi"), {.noVideo = true});
    // No file name, an end before the start, a missing file, a file of another kind and a clip
    // without video: each returns without an error and without either event.
    for (const Case& c : {Case{"", 0, 0}, Case{clip, 3, 2}, Case{dir.file("missing.avi"), 0, 0},
                          Case{dir.file("text.avi"), 0, 0}, Case{dir.file("audio.avi"), 0, 0}}) {
        events.clear();
        cap.FileName = c.file;
        cap.StartFr = c.start;
        cap.EndFr = c.end;
        cap.ExtractFrames();
        EXPECT_EQ(events, "") << c.file;
        EXPECT_TRUE(bitmaps().empty()) << c.file;
    }
}

TEST_F(Extractor, RangeIsReadAgainAfterOnStart)
{
    cap.StartFr = 1;
    cap.EndFr = 3;
    cap.OnStart = [this](TAVIcap* sender) {
        events += "start;";
        // The end now lies before the start, 1, so no frame is left to write. The run has begun,
        // however, and therefore still ends with OnStop.
        sender->EndFr = 0;
    };
    cap.ExtractFrames();
    EXPECT_EQ(events, "start;stop;");
    EXPECT_TRUE(bitmaps().empty());
}

TEST_F(Extractor, PlainBitmapNameWritesIntoTheCurrentFolder)
{
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    cap.BitmapName = "swap";
    cap.StartFr = cap.EndFr = 0;
    cap.ExtractFrames();
    // The current folder belongs to the whole process, so it is put back before the check; later
    // tests would otherwise start in a deleted folder.
    fs::current_path(before);
    EXPECT_EQ(bitmaps(), std::vector<std::string>{"swap_0.bmp"});
}

TEST_F(Extractor, UncreatableBitmapRaisesAndSkipsOnStop)
{
    cap.BitmapName = dir.file("no-such-folder/swap");
    cap.StartFr = cap.EndFr = 2;
    try {
        cap.ExtractFrames();
        FAIL() << "no error";
    } catch (const avi2orv::FileCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file("no-such-folder/swap_2.bmp") +
                                         " (No such file or directory)");
    }
    // The error leaves ExtractFrames after OnStart, so a caller cannot count on OnStop to tidy up
    // after a failed run.
    EXPECT_EQ(events, "start;");
}

// The frame after frame of a conversion run: a bitmap is the same file
// however it came to be written (the first ones the ordinary way, later ones
// into files made ready ahead), and nothing else appears beside it.
TEST_F(Extractor, BitmapsOfARunAreTheFilesOfTheirFrames)
{
    // Holds the bytes first written for each frame; an empty entry means that the frame has not
    // come up yet.
    std::vector<std::vector<uint8_t>> first(size_t(spec.frames));
    // Four rounds over 8 frames give 32 calls, each for a single frame, and from the second round
    // on every file is compared with that of the first.
    for (int i = 0; i < 4 * spec.frames; ++i) {
        const int n = i % spec.frames;
        cap.StartFr = cap.EndFr = n;
        cap.ExtractFrames();
        const std::string path = dir.file("swap_" + std::to_string(n) + ".bmp");
        // The previous bitmap was removed, so exactly one may be there. A file prepared ahead must
        // not show up as a .bmp before its turn.
        ASSERT_EQ(bitmaps(), std::vector<std::string>{"swap_" + std::to_string(n) + ".bmp"}) << i;
        std::vector<uint8_t> bytes = readAll(path);
        if (first[size_t(n)].empty()) first[size_t(n)] = bytes;
        EXPECT_EQ(bytes, first[size_t(n)]) << "frame " << n << ", time " << i / spec.frames + 1;
        fs::remove(path);
        // Time for the files ahead to be made, as a frame's encoding gives it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    decoder::VideoSource source(std::make_shared<decoder::AviFile>(clip));
    for (int n = 0; n < spec.frames; ++n) {
        auto frame = source.frame(n);
        ASSERT_NE(frame, nullptr);
        // The size is settled first, because it bounds the memcmp below for both buffers.
        ASSERT_EQ(first[size_t(n)].size(), 54 + frame->stride() * size_t(frame->height()));
        EXPECT_EQ(std::memcmp(&first[size_t(n)][54], frame->bits(), first[size_t(n)].size() - 54), 0) << n;
    }
}

// Once bitmaps are made ahead, an older file under the name is still
// replaced, and a link there is still refused, not written through.
TEST_F(Extractor, WhatHoldsTheNameOnceBitmapsAreMadeAhead)
{
    auto warmUp = [&] {
        // Uses only the numbers 0 to 3, so the runs get the preparing ahead under way without
        // touching swap_6.bmp, the name under test.
        for (int n = 0; n < 10; ++n) {
            cap.StartFr = cap.EndFr = n % 4;
            cap.ExtractFrames();
            fs::remove(dir.file("swap_" + std::to_string(n % 4) + ".bmp"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    cap.StartFr = cap.EndFr = 6;
    cap.ExtractFrames();
    // The reference is taken before the warm-up, so it was written the ordinary way.
    const std::vector<uint8_t> bitmap = readAll(dir.file("swap_6.bmp"));
    fs::remove(dir.file("swap_6.bmp"));

    warmUp();
    // Five bytes, far shorter than a bitmap, so an outdated file left in place could not pass for
    // the new one.
    fixtures::writeFile(dir.file("swap_6.bmp"), {'o', 'l', 'd', 'e', 'r'});
    cap.StartFr = cap.EndFr = 6;
    cap.ExtractFrames();
    EXPECT_EQ(readAll(dir.file("swap_6.bmp")), bitmap);
    fs::remove(dir.file("swap_6.bmp"));

    // Warmed up again, so that the link is also met while bitmaps are being made ahead.
    warmUp();
    testing_support::TempDir elsewhere;
    fixtures::writeFile(elsewhere.file("target"), {'k', 'e', 'p', 't'});
    fs::create_symlink(elsewhere.file("target"), dir.file("swap_6.bmp"));
    cap.StartFr = cap.EndFr = 6;
    EXPECT_THROW(cap.ExtractFrames(), avi2orv::FileCreateError);
    EXPECT_EQ(readAll(elsewhere.file("target")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    // The refusal leaves the link itself in place as well as its target.
    EXPECT_TRUE(fs::is_symlink(dir.file("swap_6.bmp")));
}

// A file-size limit cuts the write short, as a full disk does: the part written
// is removed, so no bitmap is left to be taken for a frame.
TEST_F(Extractor, BitmapCutShortIsRemoved)
{
    cap.StartFr = cap.EndFr = 1;
    std::string message;
    {
        // 1000 bytes hold the headers but not the 3654 bytes of a whole bitmap, so the write fails
        // part of the way. The inner block ends the limit before the checks, which may have to
        // write output of their own.
        testing_support::FileSizeLimit limit(1000);
        try {
            cap.ExtractFrames();
        } catch (const avi2orv::Error& e) {
            message = e.what();
        }
    }

    EXPECT_EQ(message, "Error writing file " + dir.file("swap_1.bmp") + " (File too large)");
    EXPECT_EQ(bitmaps(), std::vector<std::string>{});
}

// Frame numbers are 32-bit: past 65,535 nothing wraps.
TEST_F(Extractor, FrameNumbersBeyondSixteenBits)
{
    FixtureSpec longClip{.codec = Codec::Bgr24, .width = 4, .height = 2, .frames = 65540};
    // Leaves data only in the first and the last frame, which keeps a clip of 65540 frames small.
    // An empty chunk still counts as a frame and still gets its bitmap, as 65536 to 65538 show.
    for (int i = 1; i < longClip.frames - 1; ++i) longClip.emptyChunks.insert(i);
    fixtures::writeAvi(dir.file("long.avi"), longClip);
    cap.FileName = dir.file("long.avi");
    // Cut to 16 bits, 65536 would become 0 and 65539 would become 3, so the file names reveal any
    // narrowing.
    cap.StartFr = 65536;
    cap.EndFr = 65539;
    cap.ExtractFrames();
    EXPECT_EQ(bitmaps(), (std::vector<std::string>{"swap_65536.bmp", "swap_65537.bmp", "swap_65538.bmp", "swap_65539.bmp"}));
}

}  // namespace

// With the library unbound the entry points are empty: nothing is called,
// written or fired. A suite of its own, run before the library is bound.
TEST(ExtractorUnbound, ReturnsWithoutWritingOrFiring)
{
    // The binding is shared by the process, so the test means something only while no other suite
    // has the library loaded.
    if (AviLibraryLoaded) GTEST_SKIP() << "library bound by another suite";
    testing_support::TempDir dir;
    fixtures::writeAvi(dir.file("clip.avi"), FixtureSpec{});
    TAVIcap cap;
    bool fired = false;
    // The clip is valid and the range is left as constructed, so the unbound library is what keeps
    // the call from doing anything.
    cap.FileName = dir.file("clip.avi");
    cap.BitmapName = dir.file("swap");
    cap.OnStart = [&](TAVIcap*) { fired = true; };
    cap.ExtractFrames();
    EXPECT_FALSE(fired);
    EXPECT_FALSE(fs::exists(dir.file("swap_0.bmp")));
}
