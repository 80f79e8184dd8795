// Shards of a run, each a process of its own as on other machines, add up to
// exactly the files one run writes: the same names, the same bytes, and
// joined, the same manifest. Each shard begins where a decoder can begin.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace batch_test {
namespace {

namespace fs = std::filesystem;

struct ShardCase {
    const char* label;
    std::vector<Clip> clips;
    std::vector<std::string> options;
    std::vector<int> shardCounts;
};

void PrintTo(const ShardCase& c, std::ostream* os) { *os << c.label; }

// The H.264 clip has keyframes at 0, 12, 24 and 36, the MPEG-4 ones every 12
// frames, the MJPEG clip 20 frames that each decode alone: 7 and 50 shards are
// more than they have places to begin. The files of other containers
// have their keyframes every 12 and 15 frames.
const std::vector<ShardCase> kCases = {
    {"h264_every_frame", {Clip::H264}, {}, {1, 2, 3, 7}},
    {"open_gop_zero_numbering_9_digits", {Clip::OpenGop}, {"--in", "5", "--out", "50", "--digits", "9"}, {2, 3, 7}},
    {"mjpeg_inverse_1_digit", {Clip::Mjpeg}, {"--inverse", "--in", "5", "--out", "9", "--digits", "1"}, {3, 50}},
    {"leading_empty_every_3_plain", {Clip::LeadingEmpty}, {"--every", "3", "--plain-numbering"}, {2, 7}},
    {"h264_plain_every_2_inverse", {Clip::H264}, {"--inverse", "--plain-numbering", "--every", "2", "--in", "10", "--out", "20"}, {3}},
    {"a_list_of_three", {Clip::Mjpeg, Clip::H264, Clip::OpenGop}, {"--digits", "3"}, {2, 3, 7}},
    {"mkv_variable_rate", {Clip::VariableRateMkv}, {}, {2, 3, 7}},
    {"mp4_every_2_from_4", {Clip::Mp4}, {"--every", "2", "--in", "4"}, {3}},
    {"a_list_of_containers", {Clip::Mp4, Clip::H264, Clip::VariableRateMkv}, {"--seconds", "0.1"}, {2, 5}},
};

std::map<std::string, std::vector<uint8_t>> stillsIn(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> stills;
    for (const std::string& name : FileNames(folder))
        if (name.ends_with(".jpg")) stills[name] = ReadBytes(folder / name);
    return stills;
}

// The rows of a manifest without its header, each without the file's size and
// time (those of two runs differ).
std::vector<std::string> rowsOf(const fs::path& manifest)
{
    std::ifstream in(manifest);
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "still,source,frame,seconds,keyframe,pixels,size,mtime") << manifest;
    while (std::getline(in, line)) rows.push_back(line.substr(0, line.rfind(',', line.rfind(',') - 1)));
    return rows;
}

std::vector<std::string> argsFor(const ShardCase& c, const std::vector<std::string>& more, const fs::path& frames)
{
    std::vector<std::string> args = c.options;
    args.insert(args.end(), more.begin(), more.end());
    for (Clip clip : c.clips) args.push_back(ClipPath(clip));
    args.push_back(frames.string());
    return args;
}

class BatchShards : public testing::TestWithParam<ShardCase> {};

TEST_P(BatchShards, AddUpToOneRunsFilesAndManifest)
{
    const ShardCase& c = GetParam();
    testing_support::TempDir whole, scratch;
    const fs::path manifest = scratch.path() / "whole.csv";
    const Finished one = RunBatch(argsFor(c, {"--quiet", "--manifest", manifest.string()}, whole.path()),
                                  scratch.path().string());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const auto expected = stillsIn(whole.path());
    ASSERT_FALSE(expected.empty());

    for (int count : c.shardCounts) {
        testing_support::TempDir frames;
        std::vector<std::string> joined;
        for (int i = 0; i < count; ++i) {
            const fs::path part = scratch.path() / ("shard" + std::to_string(i) + ".csv");
            const std::string shard = std::to_string(i) + "/" + std::to_string(count);
            const Finished run = RunBatch(argsFor(c, {"--quiet", "--shard", shard, "--manifest", part.string()},
                                                  frames.path()),
                                          scratch.path().string());
            ASSERT_EQ(run.exitCode, 0) << shard << ": " << run.err;
            const std::vector<std::string> rows = rowsOf(part);
            joined.insert(joined.end(), rows.begin(), rows.end());
        }
        EXPECT_TRUE(stillsIn(frames.path()) == expected) << count << " shards";
        EXPECT_EQ(joined, rowsOf(manifest)) << count << " shards";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchShards, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

// Every shard of a run of every frame begins on a keyframe of its video: its
// manifest's first row says so.
TEST(BatchShards, EachBeginsWhereADecoderCanBegin)
{
    testing_support::TempDir frames, scratch;
    for (int i = 0; i < 4; ++i) {
        const fs::path part = scratch.path() / ("shard" + std::to_string(i) + ".csv");
        const Finished run = RunBatch({"--quiet", "--shard", std::to_string(i) + "/4", "--manifest", part.string(),
                                       TestClips().openGop, frames.path().string()},
                                      scratch.path().string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> rows = rowsOf(part);
        ASSERT_FALSE(rows.empty()) << "shard " << i;
        std::istringstream first(rows.front());
        std::vector<std::string> fields;
        for (std::string f; std::getline(first, f, ',');) fields.push_back(f);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[4], "1") << "shard " << i << " begins at frame " << fields[2];
    }
}

}  // namespace
}  // namespace batch_test

namespace batch_test {
namespace {

// Every width of the numbers, numbers wider than it among them.
TEST(BatchShards, AddUpToOneRunsFilesWithEveryWidthOfNumbers)
{
    for (int digits = 1; digits <= 9; ++digits) {
        testing_support::TempDir whole, frames, scratch;
        const std::vector<std::string> options = {"--quiet", "--plain-numbering", "--digits", std::to_string(digits)};
        auto run = [&](std::vector<std::string> more, const fs::path& into) {
            more.insert(more.begin(), options.begin(), options.end());
            more.insert(more.end(), {TestClips().mjpeg, into.string()});
            return RunBatch(more, scratch.path().string()).exitCode;
        };
        ASSERT_EQ(run({}, whole.path()), 0);
        for (const char* shard : {"0/3", "1/3", "2/3"}) ASSERT_EQ(run({"--shard", shard}, frames.path()), 0);
        EXPECT_TRUE(stillsIn(frames.path()) == stillsIn(whole.path())) << digits << " digits";
        EXPECT_EQ(stillsIn(frames.path()).size(), 20u);
    }
}

}  // namespace
}  // namespace batch_test
