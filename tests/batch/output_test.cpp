// The files avi2orv-batch writes: their names for each numbering mode, and
// bytes equal to what the window writes for the same frame, whatever --jobs.
#include "app/version.h"
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include "tests/support/expected_files.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace batch_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

using testing_support::ExpectedFile;
using testing_support::NumberedFiles;
using testing_support::Positions;
using testing_support::operator+;

// Checks what successful runs write: file names under each numbering and selection option, and
// bytes equal to reference JPEGs of the same frames. A row gives a clip, options and the expected
// files with their frame positions, and BatchOutput runs it with one job and with four, expecting
// the same result. Separate tests cover empty chunks at the start of a clip, and --info and
// --version, which must answer on standard output and leave the frames folder empty.
struct OutputCase {
    const char* label;
    Clip clip;
    std::vector<std::string> options;
    // Empty where the run must succeed without writing a still, as when --inverse leaves out the
    // whole file.
    std::vector<ExpectedFile> files;
    // Used for the reference pictures and not passed to the program, so it must agree with a
    // --quality among the options.
    int quality = 70;
    // Adds a slash to the output folder's path, which must not change the names written.
    bool trailingSlash = false;
    // Says that stderr must stay empty; the row has to pass --quiet itself.
    bool quiet = false;
};

// Plain numbering of frames 10 to 12 keeps 00010 to 00012; otherwise they become 00000 to 00002.
// Inverse takes the frames outside the range, and its plain numbers start at 1: without 10 to 12,
// 17 of 20 frames remain, numbered 1 to 17. Seconds count from the clip's start even with a range:
// at 25 frames a second, 1 s and 2 s are frames 26 and 51, both within 20 to 60.
const std::vector<OutputCase> kCases = {
    {"plain", Clip::Mjpeg, {"--plain-numbering", "--in", "10", "--out", "12"},
     NumberedFiles("clipxx", 5, 10, Positions(10, 12))},
    {"zero_numbering", Clip::Mjpeg, {"--in", "10", "--out", "12"}, NumberedFiles("clipxx", 5, 0, Positions(10, 12))},
    {"inverse", Clip::Mjpeg, {"--inverse", "--plain-numbering", "--in", "10", "--out", "12"},
     NumberedFiles("clipxx", 5, 1, Positions(1, 9) + Positions(13, 20))},
    {"inverse_zero_numbering", Clip::Mjpeg, {"--inverse", "--in=10", "--out=12"},
     NumberedFiles("clipxx", 5, 0, Positions(1, 9) + Positions(13, 20))},
    {"inverse_whole_file", Clip::Mjpeg, {"--inverse"}, {}},
    {"whole_file_by_default", Clip::Mjpeg, {}, NumberedFiles("clipxx", 5, 0, Positions(1, 20)), 70, true},
    {"digits_0", Clip::Mjpeg, {"--digits", "0", "--plain-numbering", "--in", "9", "--out", "10"},
     {{"clipxx9.jpg", 9}, {"clipxx10.jpg", 10}}},
    {"digits_9", Clip::Mjpeg, {"--digits", "9", "--in", "10", "--out", "11"},
     {{"clipxx000000000.jpg", 10}, {"clipxx000000001.jpg", 11}}},
    {"quality_100_quiet", Clip::Mjpeg, {"--quality", "100", "--quiet", "--out", "3"},
     NumberedFiles("clipxx", 5, 0, Positions(1, 3)), 100, false, true},
    {"h264_b_frames", Clip::H264, {"--quality", "90"}, NumberedFiles("Take x", 5, 0, Positions(1, 40)), 90},
    // Starts on the first B-frame shown before the keyframe of chunk 22: every
    // file holds its own frame.
    {"open_gop_from_a_leading_picture", Clip::OpenGop, {"--in", "23", "--out", "33"},
     NumberedFiles("gop", 5, 0, Positions(23, 33))},
    // The two empty chunks at the start show the first picture that follows them.
    {"leading_empty_chunks", Clip::LeadingEmpty, {}, NumberedFiles("dup", 5, 0, Positions(1, 30))},
    // Every K-th frame: numbered by position, or counted from 0 or 1.
    {"every_3_plain", Clip::Mjpeg, {"--every", "3", "--plain-numbering"},
     {{"clipxx00001.jpg", 1}, {"clipxx00004.jpg", 4}, {"clipxx00007.jpg", 7}, {"clipxx00010.jpg", 10},
      {"clipxx00013.jpg", 13}, {"clipxx00016.jpg", 16}, {"clipxx00019.jpg", 19}}},
    {"every_3_zero_numbering", Clip::Mjpeg, {"--every=3", "--in", "2", "--out", "9"},
     NumberedFiles("clipxx", 5, 0, {2, 5, 8})},
    {"every_4_inverse", Clip::Mjpeg, {"--every", "4", "--inverse", "--plain-numbering", "--in", "5", "--out", "12"},
     NumberedFiles("clipxx", 5, 1, {1, 13, 17})},
    {"every_5_h264_across_gops", Clip::H264, {"--every", "5", "--in", "8"}, NumberedFiles("Take x", 5, 0, {8, 13, 18, 23, 28, 33, 38})},
    // The frame on show at 0, S, 2S, ... seconds of a 25 frames a second clip:
    // 0.2 s falls on frame 5's start, 0.3 s within frame 7.
    {"seconds_on_frame_starts", Clip::Mjpeg, {"--seconds", "0.2", "--plain-numbering"},
     {{"clipxx00001.jpg", 1}, {"clipxx00006.jpg", 6}, {"clipxx00011.jpg", 11}, {"clipxx00016.jpg", 16}}},
    {"seconds_within_frames", Clip::Mjpeg, {"--seconds", "0.3"}, NumberedFiles("clipxx", 5, 0, {1, 8, 16})},
    {"seconds_in_the_range_only", Clip::OpenGop, {"--seconds", "1", "--in", "20", "--out", "60"},
     NumberedFiles("gop", 5, 0, {26, 51})},
    {"beyond_16_bits", Clip::Long, {"--plain-numbering", "--in", "65534"}, NumberedFiles("long", 5, 65534, Positions(65534, 65540))},
    {"beyond_16_bits_inverse", Clip::Long, {"--inverse", "--plain-numbering", "--out", "65533"},
     NumberedFiles("long", 5, 1, Positions(65534, 65540))},
};

// The parameter pairs a row with a number of jobs.
class BatchOutput : public testing::TestWithParam<std::tuple<OutputCase, int>> {};

TEST_P(BatchOutput, WritesTheWindowsFilesAndBytes)
{
    const auto& [c, jobs] = GetParam();
    testing_support::TempDir frames, scratch;
    std::vector<std::string> args = c.options;
    // The fixed arguments follow the row's options, so the clip and the folder stand at the end of
    // the command line.
    args.insert(args.end(), {"--jobs", std::to_string(jobs), ClipPath(c.clip),
                             frames.path().string() + (c.trailingSlash ? "/" : "")});

    const Finished run = RunBatch(args, scratch.path().string());

    // Without a successful run the comparisons below would say little, so the test ends here and
    // shows stderr.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    std::vector<int32_t> positions;
    for (const ExpectedFile& f : c.files) {
        names.push_back(f.name);
        positions.push_back(f.position);
    }
    // The table lists files by frame, the folder by name: with --digits 0, clipxx10.jpg sorts
    // before clipxx9.jpg.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FileNames(frames.path()), names);
    // One call fetches the references for the whole row, keyed by position, so the order of the
    // files does not matter.
    const auto reference = ReferenceJpegs(ClipPath(c.clip), positions, c.quality);
    // Comparing inside EXPECT_TRUE names the file on a mismatch without printing two whole JPEGs.
    for (const ExpectedFile& f : c.files)
        EXPECT_TRUE(ReadBytes(frames.path() / f.name) == reference.at(f.position)) << f.name;
    // A run that is not quiet prints exactly one line with the number of files, which is 0 for the
    // inverse of the whole file.
    if (c.quiet)
        EXPECT_THAT(run.errLines(), IsEmpty());
    else
        EXPECT_THAT(run.errLines(),
                    ElementsAre(StartsWith("avi2orv-batch: " + std::to_string(c.files.size()) + " files written in ")));
    // Stills and summary leave standard output unused.
    EXPECT_THAT(run.out, IsEmpty());
}

// Combine pairs each row with 1 and with 4 jobs against the same expected bytes, so output that
// depends on the number of jobs fails.
INSTANTIATE_TEST_SUITE_P(Runs, BatchOutput, testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 4)),
                         [](const auto& p) {
                             // The job count has to be in the name, since a label alone would
                             // occur twice: plain_jobs1 and plain_jobs4.
                             return std::string(std::get<0>(p.param).label) + "_jobs" +
                                    std::to_string(std::get<1>(p.param));
                         });

// Empty chunks before the first picture show that picture, as a player shows
// it there; the run writes every frame.
TEST(BatchLeadingEmptyChunks, ShowTheFirstPictureThatFollows)
{
    testing_support::TempDir frames, scratch;
    // Three frames suffice: the two empty chunks and the first one with a picture of its own.
    const Finished run = RunBatch({"--out", "3", TestClips().leadingEmpty, frames.path().string()},
                                  scratch.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Stills count from 0, so this is frame 3, and the two before it must be identical to it.
    const std::vector<uint8_t> first = ReadBytes(frames.path() / "dup00002.jpg");
    // Three empty files would also be equal to each other, so the picture must have content.
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(ReadBytes(frames.path() / "dup00000.jpg") == first);
    EXPECT_TRUE(ReadBytes(frames.path() / "dup00001.jpg") == first);
}

struct InfoCase {
    const char* label;
    Clip clip;
    // The complete standard output, compared exactly, down to the last line break.
    std::string text;
};

class BatchInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(BatchInfo, PrintsTheStreamAndWritesNothing)
{
    testing_support::TempDir frames, scratch;
    // A frames folder is given as well, to show that --info leaves it untouched.
    const Finished run = RunBatch({"--info", ClipPath(GetParam().clip), frames.path().string()},
                                  scratch.path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, GetParam().text);
    EXPECT_THAT(run.errLines(), IsEmpty());
    EXPECT_THAT(FileNames(frames.path()), IsEmpty());
}

// The two rows differ in their last line: a clip stored as RGB has no matrix, range or transfer to
// report, while the MJPEG clip lists each property and whether it was tagged or guessed.
INSTANTIATE_TEST_SUITE_P(
    Clips, BatchInfo,
    testing::Values(
        InfoCase{"mjpeg", Clip::Mjpeg, "frames: 20\nwidth: 64\nheight: 48\nframe rate: 25 fps (25/1)\ncodec: mjpeg (MJPG)\ncontainer: AVI\n"
                 "colours: matrix bt470bg (tagged), range full (tagged), primaries smpte170m (guessed), "
                 "transfer smpte170m (guessed), chroma center (tagged), scan progressive (guessed)\n"},
        InfoCase{"raw", Clip::Long, "frames: 65540\nwidth: 8\nheight: 8\nframe rate: 25 fps (25/1)\ncodec: rawvideo\ncontainer: AVI\ncolours: stored as RGB\n"}),
    [](const auto& p) { return std::string(p.param.label); });

// --version answers alone, also with a whole command line after it.
TEST(BatchVersion, PrintsTheProgramsVersionAndWritesNothing)
{
    testing_support::TempDir frames, scratch;
    // The second command line would write stills from frame 3 onwards if --version did not take
    // precedence.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 {"--in", "3", "--version", ClipPath(Clip::Mjpeg), frames.path().string()}}) {
        const Finished run = RunBatch(args, scratch.path().string());
        EXPECT_EQ(run.exitCode, 0);
        // Built from the program's own constant, so a new version number needs no change here.
        EXPECT_EQ(run.out, std::string("avi2orv-batch ") + kProgramVersion + "\n");
        EXPECT_THAT(run.errLines(), IsEmpty());
    }
    // Checked once after both runs, as they share the folder.
    EXPECT_THAT(FileNames(frames.path()), IsEmpty());
}

}  // namespace
}  // namespace batch_test
