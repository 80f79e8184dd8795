/*
 * Runs the AVI library against four paths: one missing, one text, one AVI without video and one
 * with its audio stream first. Each stage needs the handle from the one before, file, then stream,
 * then frame reader, so ASSERT stops the test where a null handle would be used next.
 */
#include "platform/avifil32/avifil32.h"

#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class Library : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AVIFileInit(); }
    static void TearDownTestSuite() { AVIFileExit(); }
    testing_support::TempDir dir;
};

// What the frame extractor relies on, result by result.
TEST_F(Library, OpensOnlyAviFilesAndFindsTheirVideo)
{
    // Twelve bytes, the length of a RIFF header, so the content and not a short read has to give
    // AVIERR_BADFORMAT.
    fixtures::writeFile(dir.file("text.avi"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '.', '.', '.'});
    fixtures::writeAvi(dir.file("audio.avi"), {.noVideo = true});
    const fixtures::FixtureSpec video{.audioFirst = true};
    fixtures::writeAvi(dir.file("clip.avi"), video);

    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, dir.file("missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileOpenA(&file, dir.file("text.avi").c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
    EXPECT_EQ(file, nullptr);

    ASSERT_EQ(AVIFileOpenA(&file, dir.file("audio.avi").c_str(), OF_READ, nullptr), 0);
    PAVISTREAM stream = nullptr;
    EXPECT_NE(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), 0);
    EXPECT_EQ(stream, nullptr);
    AVIFileRelease(file);

    ASSERT_EQ(AVIFileOpenA(&file, dir.file("clip.avi").c_str(), OF_READ, nullptr), 0);
    // Index 0 counts among video streams only.
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), 0);  // behind the audio stream
    AviBitmapInfoHeader topDown{};
    topDown.biBitCount = 24;
    // A negative biHeight asks for rows stored top-down.
    topDown.biHeight = -48;
    EXPECT_EQ(AVIStreamGetFrameOpen(stream, &topDown), nullptr);  // only the default format is offered
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_NE(frames, nullptr);
    auto* dib = static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames, 0));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biSize, 40u);
    EXPECT_EQ(dib->biBitCount, 24);
    // No colour table, so the pixels start right after the 40 header bytes.
    EXPECT_EQ(dib->biClrUsed, 0u);
    EXPECT_EQ(dib->biWidth, video.width);
    EXPECT_EQ(dib->biHeight, video.height);
    EXPECT_EQ(AVIStreamGetFrame(frames, -1), nullptr);
    // Positions run from 0 to video.frames - 1; this is the first one past the end.
    EXPECT_EQ(AVIStreamGetFrame(frames, video.frames), nullptr);
    EXPECT_EQ(AVIStreamGetFrameClose(frames), 0);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

}  // namespace
