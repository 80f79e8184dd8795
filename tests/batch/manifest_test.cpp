// The manifest against FFmpeg's own reading of each video: the hash of every
// still's pixels is what `ffmpeg -f framehash` gives for that frame decoded to
// RGB24, the keyframe column what ffprobe says of its packet; the file's size
// and time are those of the file in place.
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace batch_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> commandLines(const std::string& command)
{
    std::vector<std::string> lines;
    const std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), &::pclose);
    if (!out) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, out.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Frame n's hash: the last field of each line of framehash, in presentation order.
std::vector<std::string> ffmpegHashes(const std::string& clip)
{
    std::vector<std::string> hashes;
    for (const std::string& line : commandLines("ffmpeg -v error -nostdin -i " + quoted(clip) +
                                                " -map 0:v:0 -fps_mode passthrough -pix_fmt rgb24 -f framehash"
                                                " -hash murmur3 -"))
        if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(' ') + 1));
    return hashes;
}

// 1 or 0 for each packet of the video stream, in the file's order: in an AVI
// frame n's chunk.
std::vector<std::string> ffprobePacketKeys(const std::string& clip)
{
    std::vector<std::string> keys;
    for (const std::string& flags : commandLines("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of "
                                                 "csv=p=0 " + quoted(clip)))
        keys.push_back(flags.find('K') != std::string::npos ? "1" : "0");
    return keys;
}

struct FrameFacts {
    std::vector<std::string> keys;  // "1" for a keyframe
    std::vector<double> seconds;    // from the first frame's time
};

// Each decoded frame in presentation order, as ffprobe shows it.
FrameFacts ffprobeFrames(const std::string& clip)
{
    FrameFacts facts;
    for (const std::string& line : commandLines("ffprobe -v error -select_streams v:0 -show_entries "
                                                "frame=key_frame,best_effort_timestamp_time -of csv=p=0 " + quoted(clip))) {
        if (line.empty()) continue;
        const size_t comma = line.find(',');
        facts.keys.push_back(line.substr(0, comma));
        facts.seconds.push_back(std::stod(line.substr(comma + 1)));
    }
    for (double& t : facts.seconds) t -= facts.seconds.empty() ? 0 : facts.seconds.front();
    return facts;
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    return fields;
}

struct ManifestCase {
    const char* label;
    Clip clip;
    std::vector<std::string> options;
    std::string stem;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.label; }

class BatchManifest : public testing::TestWithParam<ManifestCase> {};

TEST_P(BatchManifest, RecordsEachStillAsFfmpegReadsItsFrame)
{
    const ManifestCase& c = GetParam();
    const std::string clip = ClipPath(c.clip);
    const bool avi = clip.ends_with(".avi");
    testing_support::TempDir frames, scratch;
    const fs::path manifest = scratch.path() / "stills.csv";
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--quiet", "--jobs", "3", "--manifest", manifest.string(), clip, frames.path().string()});
    const Finished run = RunBatch(args, scratch.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> hashes = ffmpegHashes(clip);
    const FrameFacts frames_ = avi ? FrameFacts{} : ffprobeFrames(clip);
    const std::vector<std::string> keys = avi ? ffprobePacketKeys(clip) : frames_.keys;
    ASSERT_FALSE(hashes.empty()) << "ffmpeg gave no hashes";
    std::ifstream in(manifest);
    std::string line;
    std::getline(in, line);
    size_t rows = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fieldsOf(line);
        ASSERT_EQ(f.size(), 8u) << line;
        const size_t n = size_t(std::stoi(f[2]) - 1);
        ASSERT_LT(n, hashes.size()) << line;
        EXPECT_EQ(f[0].rfind(c.stem, 0), 0u) << line;
        EXPECT_EQ(f[1], clip);
        EXPECT_EQ(f[5], hashes[n]) << line;
        EXPECT_EQ(f[4], keys.at(n)) << line;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", avi ? double(n) / 25.0 : frames_.seconds.at(n));
        EXPECT_EQ(f[3], seconds) << line;
        struct stat st {};
        ASSERT_EQ(::stat((frames.path() / f[0]).c_str(), &st), 0) << line;
        EXPECT_EQ(f[6], std::to_string(st.st_size)) << line;
        EXPECT_EQ(f[7], std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)) << line;
        ++rows;
    }
    EXPECT_EQ(rows, FileNames(frames.path()).size());
}

INSTANTIATE_TEST_SUITE_P(
    Clips, BatchManifest,
    testing::Values(ManifestCase{"mjpeg", Clip::Mjpeg, {}, "clipxx"},
                    ManifestCase{"h264_b_frames", Clip::H264, {"--every", "3"}, "Take x"},
                    ManifestCase{"open_gop_from_a_leading_picture", Clip::OpenGop, {"--in", "23", "--out", "40"}, "gop"},
                    ManifestCase{"mkv_variable_rate", Clip::VariableRateMkv, {}, "vfr"},
                    ManifestCase{"mp4_from_the_middle", Clip::Mp4, {"--in", "20", "--out", "70"}, "phone"}),
    [](const auto& p) { return std::string(p.param.label); });

// At a rate that varies, the frames at 0, S, 2S, ... seconds are those that
// ffprobe shows on screen at those moments: the last one that began by then.
// The last frame, whose length the file does not say, lasts a frame at the
// average rate (25 a second).
TEST(BatchSeconds, FollowThePresentationTimesOfAVariableRate)
{
    const std::string clip = ClipPath(Clip::VariableRateMkv);
    const FrameFacts facts = ffprobeFrames(clip);
    ASSERT_EQ(facts.seconds.size(), 60u);
    for (const std::string every : {"0.1", "0.25", "1"}) {
        std::vector<std::string> expected;
        for (int k = 0; k * std::stod(every) < facts.seconds.back() + 0.04 - 1e-9; ++k) {
            size_t n = 0;
            while (n + 1 < facts.seconds.size() && facts.seconds[n + 1] <= k * std::stod(every) + 1e-9) ++n;
            const std::string position = std::to_string(n + 1);
            if (expected.empty() || expected.back() != position) expected.push_back(position);
        }
        testing_support::TempDir frames, scratch;
        const fs::path manifest = scratch.path() / "stills.csv";
        const Finished run = RunBatch({"--quiet", "--seconds", every, "--manifest", manifest.string(), clip,
                                       frames.path().string()},
                                      scratch.path().string());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::ifstream in(manifest);
        std::vector<std::string> written;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) written.push_back(fieldsOf(line).at(2));
        EXPECT_EQ(written, expected) << "--seconds " << every;
    }
}

// A manifest that cannot be written fails the run, which still writes its stills.
TEST(BatchManifest, ThatCannotBeWrittenFailsTheRun)
{
    testing_support::TempDir frames, scratch;
    const std::string manifest = (scratch.path() / "none" / "stills.csv").string();
    const Finished run =
        RunBatch({"--manifest", manifest, TestClips().mjpeg, frames.path().string()}, scratch.path().string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.errLines(),
                testing::ElementsAre("avi2orv-batch: Cannot write the manifest " + manifest + " (No such file or directory)",
                                     testing::StartsWith("avi2orv-batch: 20 files written in ")));
    EXPECT_EQ(FileNames(frames.path()).size(), 20u);
}

}  // namespace
}  // namespace batch_test
