// --resume keeps what is in place and whole and writes the rest: a run killed
// mid-way and resumed ends with exactly one run's files and manifest; a file
// cut short, replaced or touched since the manifest was written is written
// again; the summary says how many were kept.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::StartsWith;

// Maps each name to its file's contents, so comparing two of these maps checks names and bytes
// together. FileNames lists names that begin with a dot too, so a temporary file left in one
// folder makes the maps differ.
std::map<std::string, std::vector<uint8_t>> folderBytes(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : FileNames(folder)) files[name] = ReadBytes(folder / name);
    return files;
}

// A manifest's rows without the files' sizes and times.
std::vector<std::string> rowsOf(const fs::path& manifest)
{
    std::ifstream in(manifest);
    std::vector<std::string> rows;
    // The inner rfind finds the last comma and the outer one, starting a character earlier, the
    // comma before it: "a,b,c,d,e,f,100,200" becomes "a,b,c,d,e,f". Counting from the end keeps
    // commas in earlier fields harmless. The header line goes through the same cut and stays as
    // the first row.
    for (std::string line; std::getline(in, line);) rows.push_back(line.substr(0, line.rfind(',', line.rfind(',') - 1)));
    return rows;
}

// The modification time in nanoseconds, fine enough to tell a file written again from one left
// alone within the same second.
int64_t changedAt(const fs::path& file)
{
    // Zeroed first, so that a file that is not there gives 0. The one_missing case relies on this:
    // its time before the resume is 0 and differs from that of the still written later.
    struct stat st {};
    ::stat(file.c_str(), &st);
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The parameter says whether the resuming run is given --manifest. The killed run gets none in
// either case, so the resume has to judge the stills by the files alone.
class BatchResumeKilled : public testing::TestWithParam<bool> {};

TEST_P(BatchResumeKilled, EndsWithOneRunsFiles)
{
    const bool manifest = GetParam();
    testing_support::TempDir whole, frames, scratch;
    const fs::path wholeManifest = scratch.path() / "whole.csv", resumed = scratch.path() / "resumed.csv";
    // The uninterrupted run, whose files and manifest rows the resumed one has to match.
    ASSERT_EQ(RunBatch({"--quiet", "--manifest", wholeManifest.string(), LargeClip(), whole.path().string()},
                       scratch.path().string()).exitCode, 0);

    {
        BatchProcess killed({"--jobs", "2", LargeClip(), frames.path().string()}, scratch.path().string());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Waits until some stills are in place, so that there is something to keep. The deadline
        // ends the wait if the still never comes, and the checks after the kill then fail instead
        // of the test hanging.
        while (!fs::exists(frames.path() / "large00003.jpg") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        killed.signal(SIGKILL);
        // SIGKILL cannot be caught, so the program has no chance to clean up. A process ended by a
        // signal is reported here as the negative signal number.
        ASSERT_EQ(killed.wait().exitCode, -SIGKILL);
    }
    size_t left = 0;
    // Adds 1 for each finished still. Names with a leading dot are left out, as those are
    // temporary files and not stills to keep.
    for (const std::string& name : FileNames(frames.path())) left += name.ends_with(".jpg") && name[0] != '.';
    // The two bounds make sure that the resume has both something to keep and something to write
    // among the clip's 30 stills.
    ASSERT_GE(left, 4u);
    ASSERT_LT(left, 30u) << "the run ended before it was killed";

    std::vector<std::string> args = {"--resume", "--jobs", "2", LargeClip(), frames.path().string()};
    if (manifest) args.insert(args.begin(), {"--manifest", resumed.string()});
    const Finished run = RunBatch(args, scratch.path().string());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With 12 stills left by the killed run, the summary has to begin "18 files written and 12
    // kept in ".
    EXPECT_THAT(run.errLines(), ElementsAre(StartsWith("avi2orv-batch: " + std::to_string(30 - left) +
                                                       " files written and " + std::to_string(left) + " kept in ")));
    EXPECT_TRUE(folderBytes(frames.path()) == folderBytes(whole.path()));
    if (manifest) {
        // The rows must cover the kept stills as well as the new ones, in the order of the
        // uninterrupted run.
        EXPECT_EQ(rowsOf(resumed), rowsOf(wholeManifest));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchResumeKilled, testing::Bool(),
                         [](const auto& p) { return p.param ? "with_a_manifest" : "without_a_manifest"; });

struct InPlaceCase {
    const char* label;
    // Runs between the first run and the resume, on the folder of stills and the manifest's path.
    std::function<void(const fs::path& frames, const fs::path& manifest)> change;
    // How many of the clip's 20 stills the resume should leave in place.
    size_t kept;
    bool rewritten;  // clipxx00004.jpg
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.label; }

const fs::path kChanged = "clipxx00004.jpg";

// A JPEG ends with a two-byte end marker, so taking two bytes off leaves a picture without its
// end. The file must hold at least two bytes, or the unsigned size would wrap round.
void cutShort(const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 2); }

const std::vector<InPlaceCase> kInPlace = {
    {"all_as_the_manifest_says", [](const fs::path&, const fs::path&) {}, 20, false},
    {"one_cut_short", [](const fs::path& f, const fs::path&) { cutShort(f / kChanged); }, 19, true},
    {"one_replaced_by_another_whole_still",
     [](const fs::path& f, const fs::path&) { fs::copy_file(f / "clipxx00001.jpg", f / kChanged, fs::copy_options::overwrite_existing); },
     19, true},
    {"one_touched_since",
     [](const fs::path& f, const fs::path&) {
         // Access and modification time both move 60 seconds ahead while the bytes stay as they
         // were, so the time alone differs from the manifest's row.
         const timespec later[2] = {{std::time(nullptr) + 60, 0}, {std::time(nullptr) + 60, 0}};
         ::utimensat(AT_FDCWD, (f / kChanged).c_str(), later, 0);
     },
     19, true},
    {"one_missing", [](const fs::path& f, const fs::path&) { fs::remove(f / kChanged); }, 19, true},
    {"no_manifest_in_place_one_cut_short",
     [](const fs::path& f, const fs::path& m) {
         // Without the manifest there is no recorded size or time to compare with, so the cut has
         // to be noticed from the still itself.
         fs::remove(m);
         cutShort(f / kChanged);
     },
     19, true},
    {"no_manifest_in_place_all_whole", [](const fs::path&, const fs::path& m) { fs::remove(m); }, 20, false},
};

class BatchResumeInPlace : public testing::TestWithParam<InPlaceCase> {};

TEST_P(BatchResumeInPlace, KeepsWhatIsWholeAndWritesTheRest)
{
    const InPlaceCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    const fs::path manifest = scratch.path() / "stills.csv";
    const std::vector<std::string> args = {"--manifest", manifest.string(), TestClips().mjpeg, frames.path().string()};
    std::vector<std::string> first = args;
    first.insert(first.begin(), "--quiet");
    ASSERT_EQ(RunBatch(first, scratch.path().string()).exitCode, 0);
    // Taken before the change, so the resume has to bring back the first run's contents, not
    // merely leave some whole still under each name.
    const auto expected = folderBytes(frames.path());
    const std::vector<std::string> expectedRows = rowsOf(manifest);
    c.change(frames.path(), manifest);
    // Taken after the change, since the change may itself set a new time. A difference later on is
    // then the work of the resume.
    const int64_t before = changedAt(frames.path() / kChanged);
    const int64_t untouched = changedAt(frames.path() / "clipxx00009.jpg");

    std::vector<std::string> again = args;
    again.insert(again.begin(), "--resume");
    const Finished run = RunBatch(again, scratch.path().string());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A case that keeps 19 expects "1 files written and 19 kept in "; one that keeps 20 expects "0
    // files written".
    EXPECT_THAT(run.errLines(), ElementsAre(StartsWith("avi2orv-batch: " + std::to_string(20 - c.kept) +
                                                       " files written and " + std::to_string(c.kept) + " kept in ")));
    EXPECT_TRUE(folderBytes(frames.path()) == expected);
    EXPECT_EQ(rowsOf(manifest), expectedRows);
    EXPECT_EQ(changedAt(frames.path() / kChanged) != before, c.rewritten);
    // No case changes this still, so a new time would show that the resume wrote more than it had
    // to.
    EXPECT_EQ(changedAt(frames.path() / "clipxx00009.jpg"), untouched);
}

INSTANTIATE_TEST_SUITE_P(Changes, BatchResumeInPlace, testing::ValuesIn(kInPlace),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

class BatchResumeContainers : public testing::TestWithParam<Clip> {};

// A still cut short and one gone, in files of other containers: those two are
// written again, to the bytes of one run.
TEST_P(BatchResumeContainers, WritesWhatIsNotWholeAgain)
{
    testing_support::TempDir frames, scratch;
    const std::string clip = ClipPath(GetParam());
    ASSERT_EQ(RunBatch({"--quiet", "--every", "2", clip, frames.path().string()}, scratch.path().string()).exitCode, 0);
    const auto expected = folderBytes(frames.path());
    // Also guarantees that the indices 3 and 10 used below exist.
    ASSERT_GE(expected.size(), 20u);
    std::vector<std::string> names = FileNames(frames.path());
    cutShort(frames.path() / names[3]);
    fs::remove(frames.path() / names[10]);

    // The same --every as in the first run, so that both runs ask for the same stills.
    const Finished run = RunBatch({"--resume", "--every", "2", clip, frames.path().string()}, scratch.path().string());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.errLines(), ElementsAre(StartsWith("avi2orv-batch: 2 files written and " +
                                                       std::to_string(expected.size() - 2) + " kept in ")));
    EXPECT_TRUE(folderBytes(frames.path()) == expected);
}

INSTANTIATE_TEST_SUITE_P(Containers, BatchResumeContainers, testing::Values(Clip::VariableRateMkv, Clip::Mp4),
                         [](const auto& p) { return p.param == Clip::Mp4 ? "mp4" : "mkv_variable_rate"; });

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

// A resume that ends early keeps the manifest's rows of the stills it did not
// come to: the next resume keeps those stills too. Here the damaged video's
// frame 11, never written, ends the second run before the last video.
TEST(BatchResume, EndedEarlyKeepsTheRowsOfWhatItDidNotComeTo)
{
    testing_support::TempDir frames, scratch;
    const fs::path manifest = scratch.path() / "stills.csv";
    const Clips& c = TestClips();
    // The last entry is the output folder, which follows the videos on the command line.
    const std::vector<std::string> videos = {c.mjpeg, c.damaged, c.h264, frames.path().string()};
    auto run = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"--manifest", manifest.string()});
        options.insert(options.end(), videos.begin(), videos.end());
        return RunBatch(options, scratch.path().string());
    };
    // Ends with 1 although it goes on to the last video, because the damaged frame cannot be
    // written.
    ASSERT_EQ(run({"--quiet", "--keep-going"}).exitCode, 1);
    const std::vector<std::string> rows = rowsOf(manifest);
    // The header, then 20 stills of the first video, 11 of the damaged one and 40 of the last.
    ASSERT_EQ(rows.size(), 1u + 20 + 11 + 40);

    const Finished stopped = run({"--resume"});
    EXPECT_EQ(stopped.exitCode, 1);
    // The 31 kept are the 20 and 11 stills of the first two videos. The 41 others are frame 11 and
    // the 40 stills the run did not come to, which are in place but not counted as kept.
    EXPECT_THAT(stopped.errLines(), ElementsAre("avi2orv-batch: " + c.damaged + ": Frame 11 cannot be decoded.",
                                                StartsWith("avi2orv-batch: 0 of 41 files written and 31 kept in ")))
        << stopped.err;
    // Sorted on both sides, so the check is that every row is still there exactly as often as
    // before, whatever its place in the file.
    std::vector<std::string> sorted = rowsOf(manifest), expected = rows;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);

    const Finished again = run({"--resume", "--keep-going"});
    EXPECT_EQ(again.exitCode, 1);
    // Now all 20 + 11 + 40 = 71 stills are kept, and the one file still to write is the frame that
    // cannot be decoded.
    EXPECT_THAT(again.errLines(), ElementsAre("avi2orv-batch: " + c.damaged + ": 1 frame cannot be decoded: 11",
                                              StartsWith("avi2orv-batch: 0 of 1 files written and 71 kept in ")));
}

}  // namespace
}  // namespace batch_test
