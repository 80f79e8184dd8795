// Bad input and failures: each gets one clear line, its exit code, and leaves
// exactly the files written before it. Ctrl-C stops a run cleanly.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/expected_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::StartsWith;

// Runs the batch program on wrong command lines, unusable inputs and blocked output paths, then on
// a long clip that a signal interrupts. Each error row holds arguments with placeholders, the
// expected exit code, the stderr lines and the files left behind. BatchErrors prepares the output
// folder if the row asks for it, expands the placeholders in arguments and expected lines alike,
// and compares the outcome. BatchStop cannot know how far a run gets, so it counts the files it
// finds and holds the report, the names and the bytes against that count.
struct ErrorCase {
    const char* label;
    std::vector<std::string> args;  // {clip} {damaged} {empty} {audio} {text} {missing} {frames} stand for paths
    // In the table, 2 goes with a command line that is wrong in itself or for the clip it names,
    // and 1 with a file or folder that fails.
    int exitCode;
    std::string line;     // the first line on stderr, whole
    std::string summary;  // the start of the summary line after it; empty: none
    // The exact listing of the frames folder, in order, including what prepare put there:
    // clipxx00003.jpg stands in its row as a directory, so four names go with "3 of 20 files
    // written".
    std::vector<std::string> files;
    // Empty by default, so a row may leave it out; the test checks it first, because calling an
    // empty std::function throws.
    std::function<void(const fs::path& frames)> prepare = {};
};

// Both ends count: series("damaged", 0, 9) gives ten names. With last below first the result is
// empty.
std::vector<std::string> series(const std::string& stem, int first, int last)
{
    std::vector<std::string> names;
    // Pads to five digits, so 5 becomes 00005. A number of six digits would make the unsigned 5 -
    // size() wrap round and ask for an impossibly long string.
    for (int n = first; n <= last; ++n)
        names.push_back(stem + std::string(5 - std::to_string(n).size(), '0') + std::to_string(n) + ".jpg");
    return names;
}

// Joins two runs of names so that a row can leave a gap between them; the left operand is taken by
// value and becomes the result.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows are built before main, when no temporary folder exists yet, hence the placeholders.
// Frames count from 1 but stills from 0: if frame 11 is damaged, files 00000 to 00009 remain, and
// --keep-going adds 00011 for frame 12, leaving 00010 as a gap.
const std::vector<ErrorCase> kCases = {
    {"missing_video", {"{missing}", "{frames}"}, 1,
     "avi2orv-batch: cannot open {missing}: No such file or directory", "", {}},
    {"not_an_avi", {"{text}", "{frames}"}, 1, "avi2orv-batch: {text}: not a video file of a kind the program reads (AVI, MP4, MOV, Matroska, WebM, MPEG-TS, MPEG-PS)", "", {}},
    {"no_video_stream", {"{audio}", "{frames}"}, 1, "avi2orv-batch: {audio}: no video stream", "", {}},
    {"in_below_range", {"--in", "0", "{clip}", "{frames}"}, 2, "avi2orv-batch: --in 0 lies outside 1..20", "", {}},
    {"out_beyond_range", {"--out", "21", "{clip}", "{frames}"}, 2, "avi2orv-batch: --out 21 lies outside 1..20", "",
     {}},
    {"in_after_out", {"--in", "12", "--out", "10", "{clip}", "{frames}"}, 2,
     "avi2orv-batch: --in 12 comes after --out 10", "", {}},
    {"quality_0", {"--quality", "0", "{clip}", "{frames}"}, 2,
     "avi2orv-batch: --quality wants a number from 1 to 100, not '0'", "", {}},
    {"digits_10", {"--digits", "10", "{clip}", "{frames}"}, 2,
     "avi2orv-batch: --digits wants a number from 0 to 9, not '10'", "", {}},
    {"jobs_not_a_number", {"--jobs", "2x", "{clip}", "{frames}"}, 2,
     "avi2orv-batch: --jobs wants a number from 1 to 1024, not '2x'", "", {}},
    {"value_missing", {"{clip}", "{frames}", "--in"}, 2, "avi2orv-batch: --in wants a value", "", {}},
    {"unknown_option", {"--fast", "{clip}", "{frames}"}, 2, "avi2orv-batch: unknown option --fast (see --help)", "",
     {}},
    {"no_frames_dir", {"{clip}"}, 2, "avi2orv-batch: expected VIDEO.avi and FRAMES_DIR (see --help)", "", {}},
    {"frames_dir_missing", {"{clip}", "{frames}/none"}, 1,
     "avi2orv-batch: Output Directory does not exist! ({frames}/none)", "", {}},
    {"frames_dir_is_a_file", {"{clip}", "{text}"}, 1, "avi2orv-batch: Output Directory does not exist! ({text})", "",
     {}},
    {"no_frames", {"{empty}", "{frames}"}, 1, "avi2orv-batch: The file holds no video frames. ({empty})", "", {}},
    {"no_frames_inverse", {"--inverse", "{empty}", "{frames}"}, 1,
     "avi2orv-batch: The file holds no video frames. ({empty})", "", {}},
    {"undecodable_frame", {"{damaged}", "{frames}"}, 1, "avi2orv-batch: Frame 11 cannot be decoded.",
     "avi2orv-batch: 10 of 12 files written in ", series("damaged", 0, 9)},
    {"undecodable_frame_kept_going", {"--keep-going", "--jobs", "3", "{damaged}", "{frames}"}, 1,
     "avi2orv-batch: 1 frame cannot be decoded: 11", "avi2orv-batch: 11 of 12 files written in ",
     series("damaged", 0, 9) + series("damaged", 11, 11)},
    {"file_cannot_be_written", {"--jobs", "4", "{clip}", "{frames}"}, 1,
     "avi2orv-batch: Cannot create file {frames}/clipxx00003.jpg (Is a directory)",
     "avi2orv-batch: 3 of 20 files written in ", series("clipxx", 0, 3),
     [](const fs::path& frames) { fs::create_directory(frames / "clipxx00003.jpg"); }},
    // Its GOPs are written by four jobs at once: none after the failing frame appears.
    {"file_cannot_be_written_by_gops", {"--jobs", "4", "{h264}", "{frames}"}, 1,
     "avi2orv-batch: Cannot create file {frames}/Take x00005.jpg (Is a directory)",
     "avi2orv-batch: 5 of 40 files written in ", series("Take x", 0, 5),
     [](const fs::path& frames) { fs::create_directory(frames / "Take x00005.jpg"); }},
    // Each would block or do something to the device if it were opened for reading.
    {"video_is_a_named_pipe", {"{frames}/pipe.avi", "{frames}"}, 1, "avi2orv-batch: {frames}/pipe.avi: not a regular file",
     "", {"pipe.avi"}, [](const fs::path& frames) { ::mkfifo((frames / "pipe.avi").c_str(), 0600); }},
    {"info_on_a_named_pipe", {"--info", "{frames}/pipe.avi"}, 1, "avi2orv-batch: {frames}/pipe.avi: not a regular file",
     "", {"pipe.avi"}, [](const fs::path& frames) { ::mkfifo((frames / "pipe.avi").c_str(), 0600); }},
    {"video_is_a_device", {"/dev/zero", "{frames}"}, 1, "avi2orv-batch: /dev/zero: not a regular file", "", {}},
    {"video_is_a_folder", {"{frames}", "{frames}"}, 1, "avi2orv-batch: {frames}: not a regular file", "", {}},
};

// Serves both the arguments and the expected message, so the two name the same path:
// "{frames}/none" becomes the folder of this test followed by /none.
std::string expand(std::string text, const fs::path& frames)
{
    const Clips& c = TestClips();
    const std::pair<std::string, std::string> names[] = {
        {"{clip}", c.mjpeg}, {"{h264}", c.h264}, {"{damaged}", c.damaged}, {"{empty}", c.empty}, {"{audio}", c.audio},
        {"{text}", c.text},  {"{missing}", (c.dir / "missing.avi").string()}, {"{frames}", frames.string()}};
    // Replaces a placeholder as often as it occurs. The search restarts at the beginning each
    // time, so a path that contained its own placeholder would never let the loop end.
    for (const auto& [key, value] : names)
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    return text;
}

class BatchErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(BatchErrors, ReportsOneLineAndLeavesTheFilesWrittenBefore)
{
    const ErrorCase& c = GetParam();
    // The frames folder is compared as a whole, so the scratch path handed to RunBatch is a
    // separate one.
    testing_support::TempDir frames, scratch;
    // Has to come before the run: the directory or pipe must already be in the way when the
    // program reaches it.
    if (c.prepare)
        c.prepare(frames.path());
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a, frames.path()));

    const Finished run = RunBatch(args, scratch.path().string());

    EXPECT_EQ(run.exitCode, c.exitCode);
    // ElementsAre also fixes the number of lines, so an extra message fails the case. The summary
    // is compared by its start, since what follows "written in " is not known beforehand.
    if (c.summary.empty())
        EXPECT_THAT(run.errLines(), ElementsAre(expand(c.line, frames.path())));
    else
        EXPECT_THAT(run.errLines(), ElementsAre(expand(c.line, frames.path()), StartsWith(c.summary)));
    EXPECT_EQ(FileNames(frames.path()), c.files);
}

// The label becomes part of the test's name, so it must be unique in the table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, BatchErrors, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

struct StopCase {
    const char* label;
    int signal;
    const char* name;
};

class BatchStop : public testing::TestWithParam<StopCase> {};

// The long clip takes seconds; the signal comes once its first files are there.
TEST_P(BatchStop, FinishesTheFramesBeingWrittenAndSaysHowManyThereAre)
{
    const StopCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    // Started without waiting for its end, so that the signal can reach it while it writes.
    BatchProcess batch({"--jobs", "4", TestClips().longClip, frames.path().string()}, scratch.path().string());
    // Keeps the test from hanging if the third file never appears; the signal is then sent anyway
    // and the checks below decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(frames.path() / "long00002.jpg") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    batch.signal(c.signal);
    const Finished run = batch.wait();

    // The shell's convention for a death by signal: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    EXPECT_EQ(run.exitCode, 128 + c.signal);
    const std::vector<std::string> names = FileNames(frames.path());
    const int written = int(names.size());
    // Holds because the wait ended on the third still, and ensures that the ranges built from the
    // count below are not empty.
    ASSERT_GE(written, 3);
    ASSERT_LT(written, 65540) << "the run ended before the signal came";
    const std::string count = std::to_string(written) + " of 65540 files";
    // Both lines must state the number of files really in the folder.
    EXPECT_THAT(run.errLines(), ElementsAre("avi2orv-batch: interrupted by " + std::string(c.name) + " after " + count,
                                            StartsWith("avi2orv-batch: " + count + " written in ")));
    // Four jobs write at once, yet no gap may remain: 250 files must be long00000.jpg to
    // long00249.jpg.
    EXPECT_EQ(names, series("long", 0, written - 1));
    // The reference is keyed by frame position from 1, so file n is compared with entry n + 1.
    const auto reference = ReferenceJpegs(TestClips().longClip, testing_support::Positions(1, written), 70);
    for (int n = 0; n < written; ++n)
        ASSERT_TRUE(ReadBytes(frames.path() / names[size_t(n)]) == reference.at(n + 1)) << names[size_t(n)];
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchStop,
                         testing::Values(StopCase{"ctrl_c", SIGINT, "SIGINT"}, StopCase{"term", SIGTERM, "SIGTERM"},
                                         StopCase{"hang_up", SIGHUP, "SIGHUP"}),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace batch_test
