// Several videos in one call, from the command line or a list: each written
// with its own stem, in order; one that fails is named, and the others go on
// only with --keep-going; the exit status says whether every one is whole.
// Progress for a machine: one JSON object a line.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/expected_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using testing::StartsWith;
using testing_support::NumberedFiles;
using testing_support::Positions;

// Runs the batch program on several videos in one call and checks its messages, exit code, file
// names and bytes, then checks the JSON progress lines of a run over two videos. A row names its
// videos by placeholder and says whether they arrive as arguments, in a list file or on standard
// input; BatchList builds the command line accordingly and expects the same kind of outcome for
// the three ways. The expected files carry the frame position each one shows, from which the test
// later groups them by video and fetches reference pictures.
enum class Given { Arguments, ListFile, StandardInput };

struct ListCase {
    const char* label;
    std::vector<std::string> videos;  // {clip} {h264} {damaged} {missing} {copy} stand for paths
    Given given;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> lines;  // whole, or the start of the summary (the last)
    // Each name with the position of the frame it must show. The test sorts the names, so a row
    // may list the videos in whatever order reads best.
    std::vector<testing_support::ExpectedFile> files;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter in place
// of the bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

std::vector<testing_support::ExpectedFile> operator+(std::vector<testing_support::ExpectedFile> a,
                                                    const std::vector<testing_support::ExpectedFile>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Five digits counted from 0: frame 1 is clipxx00000.jpg and frame 20 is clipxx00019.jpg. These
// two lists must stand above kCases, which copies them while it is initialized.
const auto kMjpeg = NumberedFiles("clipxx", 5, 0, Positions(1, 20));
const auto kH264 = NumberedFiles("Take x", 5, 0, Positions(1, 40));

// Totals run over the videos of a call: 20 and 40 frames make 60 files, while the damaged clip's
// 12 and the 20 of {clip} make 32. Stopping at frame 11 leaves 10 of 32; going on loses that one
// frame and gives 31.
const std::vector<ListCase> kCases = {
    {"two_as_arguments", {"{clip}", "{h264}"}, Given::Arguments, {}, 0, {"60 files written in "}, kMjpeg + kH264},
    {"two_in_a_list", {"{h264}", "{clip}"}, Given::ListFile, {}, 0, {"60 files written in "}, kMjpeg + kH264},
    {"two_on_standard_input", {"{clip}", "{h264}"}, Given::StandardInput, {}, 0, {"60 files written in "}, kMjpeg + kH264},
    // Every video is opened before the first file is written.
    {"one_missing", {"{clip}", "{missing}", "{h264}"}, Given::Arguments, {}, 1,
     {"cannot open {missing}: No such file or directory"}, {}},
    {"one_missing_kept_going", {"{clip}", "{missing}", "{h264}"}, Given::ListFile, {"--keep-going"}, 1,
     {"cannot open {missing}: No such file or directory", "60 files written in "}, kMjpeg + kH264},
    // A frame that cannot be decoded ends the run in that video.
    {"one_damaged", {"{damaged}", "{clip}"}, Given::Arguments, {}, 1,
     {"{damaged}: Frame 11 cannot be decoded.", "10 of 32 files written in "},
     NumberedFiles("damaged", 5, 0, Positions(1, 10))},
    {"one_damaged_kept_going", {"{damaged}", "{clip}"}, Given::Arguments, {"--keep-going", "--jobs", "3"}, 1,
     {"{damaged}: 1 frame cannot be decoded: 11", "31 of 32 files written in "},
     NumberedFiles("damaged", 5, 0, Positions(1, 10)) + NumberedFiles("damaged", 5, 11, {12}) + kMjpeg},
    // clip01.avi and a copy named clip02.avi would write the same files.
    {"the_same_stem_twice", {"{clip}", "{copy}"}, Given::Arguments, {}, 2,
     {"{clip} and {copy} would write the same files (clipxx...jpg)"}, {}},
    {"out_beyond_one_of_them", {"{clip}", "{h264}"}, Given::Arguments, {"--out", "30"}, 2,
     {"--out 30 lies outside 1..20 of {clip}"}, {}},
};

// Takes the scratch folder because {copy} lies there, made anew for each test, while the other
// paths come from the shared clips.
std::string expand(std::string text, const fs::path& scratch)
{
    const Clips& c = TestClips();
    const std::pair<std::string, std::string> names[] = {
        {"{clip}", c.mjpeg}, {"{h264}", c.h264}, {"{damaged}", c.damaged},
        {"{missing}", (c.dir / "missing.avi").string()}, {"{copy}", (scratch / "clip02.avi").string()}};
    for (const auto& [key, value] : names)
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class BatchList : public testing::TestWithParam<ListCase> {};

TEST_P(BatchList, WritesEachVideoInTurn)
{
    const ListCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    // The same video under a second file name, for the row in which two inputs lead to one stem;
    // rows without {copy} ignore it.
    fs::copy_file(TestClips().mjpeg, scratch.path() / "clip02.avi");
    std::vector<std::string> args = c.options;
    Launch launch;
    const fs::path list = scratch.path() / "videos.txt";
    if (c.given != Given::Arguments) {
        // The stream closes at the end of this block, so the list is completely on disk before the
        // program starts.
        std::ofstream out(list);
        // The second line break leaves an empty line after each path, which the program has to
        // skip.
        for (const std::string& v : c.videos) out << expand(v, scratch.path()) << "\n\n";
        // For standard input the name is "-", and the same list file is fed to the process through
        // launch.
        args.insert(args.end(), {"--files-from", c.given == Given::ListFile ? list.string() : "-"});
        if (c.given == Given::StandardInput) launch.stdinFile = list.string();
    } else {
        for (const std::string& v : c.videos) args.push_back(expand(v, scratch.path()));
    }
    // The output folder comes last, whether videos or --files-from precede it.
    args.push_back(frames.path().string());

    const Finished run = RunBatch(args, scratch.path().string(), launch);

    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::vector<std::string> lines = run.errLines();
    // Stops here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << run.err;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string expected = "avi2orv-batch: " + expand(c.lines[i], scratch.path());
        // A closing summary is matched by its start, since its end varies from run to run. Other
        // lines must match whole, as must each line of a run that exits with 2.
        if (c.exitCode != 2 && i + 1 == lines.size() && c.lines[i].find("written in") != std::string::npos) {
            EXPECT_THAT(lines[i], StartsWith(expected));
        } else {
            EXPECT_EQ(lines[i], expected);
        }
    }
    std::vector<std::string> names;
    for (const auto& f : c.files) names.push_back(f.name);
    // Sorting is by byte value, so "Take x" comes before "clipxx" although the rows put the clipxx
    // files first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FileNames(frames.path()), names);
    std::map<std::string, std::vector<int32_t>> byClip;
    // Nine characters are the five digits and ".jpg": clipxx00012.jpg leaves clipxx. Names with
    // another digit count would be cut in the wrong place.
    for (const auto& f : c.files) byClip[f.name.substr(0, f.name.size() - 9)].push_back(f.position);
    for (const auto& [stem, positions] : byClip) {
        // A stem that is neither of the first two counts as the damaged clip, so a row with a
        // further video needs its own branch here.
        const std::string clip = stem == "clipxx" ? TestClips().mjpeg : stem == "Take x" ? TestClips().h264 : TestClips().damaged;
        const auto reference = ReferenceJpegs(clip, positions, 70);
        for (const auto& f : c.files) {
            // Selects files by prefix, which works as long as no stem is the beginning of another.
            if (f.name.rfind(stem, 0) == 0) {
                EXPECT_TRUE(ReadBytes(frames.path() / f.name) == reference.at(f.position)) << f.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, BatchList, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

// One JSON object a line, twice a second and once at the end, when every still
// is in place, each naming the video being written.
TEST(BatchJsonProgress, SaysHowFarTheRunIsInLinesAMachineReads)
{
    testing_support::TempDir frames, scratch;
    // --quiet leaves nothing but JSON on stderr, where each line has to match the pattern. The
    // total of 50 is the small clip's 20 stills and 30 from the large one.
    const Finished run = RunBatch({"--progress", "json", "--quiet", "--jobs", "1", LargeClip(), TestClips().mjpeg,
                                   frames.path().string()},
                                  scratch.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Group 1 is the count done, group 2 the remaining time or null, and group 3 the video's path,
    // which must not contain a quotation mark.
    const std::regex object(R"re(\{"done":([0-9]+),"total":50,"kept":0,"rate":[0-9]+\.[0-9],"eta":(null|[0-9]+\.[0-9]),"file":"([^"]*)"\})re");
    const std::vector<std::string> lines = run.errLines();
    ASSERT_GE(lines.size(), 1u) << run.err;
    size_t done = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, object)) << line;
        // The count may stand still between two lines but must not fall.
        EXPECT_GE(std::stoul(match[1]), done) << line;
        done = std::stoul(match[1]);
        EXPECT_THAT(match[3].str(), testing::AnyOf(LargeClip(), TestClips().mjpeg)) << line;
    }
    EXPECT_EQ(done, 50u);
    std::smatch last;
    // Matched once more because the loop's match is gone; the result points into lines.back(),
    // which outlives it.
    ASSERT_TRUE(std::regex_match(lines.back(), last, object));
    EXPECT_EQ(last[3].str(), TestClips().mjpeg);
}

}  // namespace
}  // namespace batch_test
