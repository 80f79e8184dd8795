// avi2orv-batch over the container fixtures: every still, decoded by djpeg,
// is the oracle's frame of its position compressed by cjpeg at the same
// quality and decoded by djpeg; a run over the whole file on several jobs
// and a run over a range from the middle, which begins with a jump. The same
// streams copied into AVI by FFmpeg are the control.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/container_oracle.h"
#include "tests/support/fixtures/containers.h"
#include "tests/support/oracle_frames.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace batch_test {
namespace {

using fixtures::ContainerSpec;
using testing_support::OracleFrames;

constexpr int kQuality = 85;

struct Still {
    std::string file;  // what the run wrote
    int frame;         // the oracle's frame it must hold
};

// Decodes every still and its reference with djpeg in one shell, then
// compares them pixel for pixel.
testing::AssertionResult stillsAreTheOracles(const std::vector<Still>& stills, const OracleFrames& oracle,
                                             const testing_support::TempDir& scratch)
{
    std::ofstream script(scratch.file("decode.sh"));
    script << "set -e\n";
    for (size_t i = 0; i < stills.size(); ++i) {
        const testing_support::OracleFrame& want = oracle.frames.at(size_t(stills[i].frame));
        const std::string n = std::to_string(i);
        jpeg_tools::writePpm(scratch.file("want" + n + ".ppm"), want.rgb, want.width, want.height);
        script << "cjpeg -quality " << kQuality << " -baseline -outfile want" << n << ".jpg want" << n << ".ppm\n"
               << "djpeg -outfile want" << n << ".out.ppm want" << n << ".jpg\n"
               << "djpeg -outfile got" << n << ".ppm '" << stills[i].file << "'\n";
    }
    script.close();
    jpeg_tools::run("cd '" + scratch.path().string() + "' && sh decode.sh");
    for (size_t i = 0; i < stills.size(); ++i) {
        const std::string n = std::to_string(i);
        const jpeg_tools::Pnm got = jpeg_tools::readPnm(scratch.file("got" + n + ".ppm"));
        const jpeg_tools::Pnm want = jpeg_tools::readPnm(scratch.file("want" + n + ".out.ppm"));
        if (got.width != want.width || got.height != want.height)
            return testing::AssertionFailure() << stills[i].file << ": " << got.width << "x" << got.height
                                               << ", the oracle's frame " << stills[i].frame << " " << want.width << "x"
                                               << want.height;
        const auto differing = std::mismatch(got.pixels.begin(), got.pixels.end(), want.pixels.begin());
        if (differing.first != got.pixels.end())
            return testing::AssertionFailure() << stills[i].file << " is not the oracle's frame " << stills[i].frame
                                               << ": byte " << (differing.first - got.pixels.begin()) << " differs";
    }
    return testing::AssertionSuccess();
}

// The run's stills in name order, which is the order of their positions.
std::vector<std::string> stillsOf(const testing_support::TempDir& frames)
{
    std::vector<std::string> paths;
    for (const std::string& name : FileNames(frames.path())) paths.push_back(frames.file(name));
    return paths;
}

// A run from track position `first` to `last`; the stills must be the
// oracle's frames first - 1 to last - 1 (or, to try the check, `shift` on).
testing::AssertionResult runMatches(const std::string& video, const OracleFrames& oracle, int first, int last, int jobs,
                                    int shift = 0)
{
    testing_support::TempDir frames, scratch;
    const Finished run = RunBatch({"--keep-going", "--quality", std::to_string(kQuality), "--jobs", std::to_string(jobs), "--in",
                                   std::to_string(first), "--out", std::to_string(last), video, frames.path().string()},
                                  scratch.path().string());
    // Frames without a picture are reported by number, and the others written.
    std::vector<int> shown, none;
    for (int n = first - 1; n < last; ++n) (oracle.frames.at(size_t(n)).none ? none : shown).push_back(n);
    if (run.exitCode != (none.empty() ? 0 : 1)) return testing::AssertionFailure() << "exit " << run.exitCode << ": " << run.err;
    for (int n : none)
        if (run.err.find("cannot be decoded: " + std::to_string(n + 1)) == std::string::npos)
            return testing::AssertionFailure() << "frame " << n + 1 << " is not reported: " << run.err;
    const std::vector<std::string> paths = stillsOf(frames);
    if (paths.size() != shown.size())
        return testing::AssertionFailure() << paths.size() << " stills for positions " << first << " to " << last;
    std::vector<Still> stills;
    for (size_t i = 0; i < paths.size(); ++i) stills.push_back({paths[i], shown[i] + shift});
    return stillsAreTheOracles(stills, oracle, scratch);
}

testing::AssertionResult batchMatches(const std::string& video, const OracleFrames& oracle)
{
    const int count = int(oracle.frames.size());
    testing::AssertionResult whole = runMatches(video, oracle, 1, count, 3);
    if (!whole) return testing::AssertionFailure() << "the whole file: " << whole.message();
    const int from = count * 2 / 3;
    testing::AssertionResult range = runMatches(video, oracle, from, std::min(count, from + 5), 1);
    if (!range) return testing::AssertionFailure() << "a range from the middle: " << range.message();
    return range;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

class BatchContainers : public testing::TestWithParam<ContainerSpec> {};

TEST_P(BatchContainers, StillsAreTheOraclesFrames)
{
    const ContainerSpec& spec = GetParam();
    const std::string& video = fixtures::ContainerFile(spec);
    if (spec.refusal) {
        testing_support::TempDir frames, scratch;
        const Finished run = RunBatch({video, frames.path().string()}, scratch.path().string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(lower(run.err).find(spec.refusal), std::string::npos) << run.err;
        EXPECT_TRUE(FileNames(frames.path()).empty());
        return;
    }
    const OracleFrames& oracle = testing_support::FixtureOracle(spec);
    ASSERT_EQ(oracle.frames.size(), size_t(spec.frames));
    EXPECT_TRUE(batchMatches(video, oracle));
}

INSTANTIATE_TEST_SUITE_P(Table, BatchContainers, testing::ValuesIn(fixtures::ContainerSpecs()),
                         [](const auto& p) { return std::string(p.param.name); });

class BatchAviTwins : public testing::TestWithParam<ContainerSpec> {};

TEST_P(BatchAviTwins, StillsAreTheOraclesFrames)
{
    const std::string& twin = fixtures::AviTwinFile(GetParam());
    const OracleFrames& oracle = testing_support::Oracle(twin);
    ASSERT_EQ(oracle.frames.size(), size_t(GetParam().aviTwinFrames));
    EXPECT_TRUE(batchMatches(twin, oracle));
}

INSTANTIATE_TEST_SUITE_P(Table, BatchAviTwins, testing::ValuesIn(fixtures::ContainerSpecsWithTwins()),
                         [](const auto& p) { return std::string(p.param.name); });

// The check itself: stills compared with the frames after theirs fail it.
TEST(BatchStillCheck, CatchesStillsOfOtherFrames)
{
    const std::string& twin = fixtures::AviTwinFile(fixtures::ContainerSpecNamed("ts_h264_open_gop"));
    const OracleFrames& oracle = testing_support::Oracle(twin);
    EXPECT_TRUE(runMatches(twin, oracle, 40, 42, 1));
    const testing::AssertionResult shifted = runMatches(twin, oracle, 40, 42, 1, 1);
    ASSERT_FALSE(shifted);
    EXPECT_NE(std::string(shifted.message()).find("is not the oracle's frame 40"), std::string::npos) << shifted.message();
}

}  // namespace
}  // namespace batch_test
