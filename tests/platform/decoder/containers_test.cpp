// Every frame of every container fixture, through the decoding core and
// through the AVI library's C interface, is the oracle's frame of that
// number: front to back, and from random starts by random steps. The same
// streams copied into AVI by FFmpeg are the control.
#include "platform/avifil32/avifil32.h"
#include "platform/decoder/decoder_error.h"
#include "tests/support/container_oracle.h"
#include "tests/support/fixtures/containers.h"
#include "tests/support/frame_check.h"
#include "tests/support/oracle_frames.h"
#include "tests/support/video_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using fixtures::ContainerSpec;
using testing_support::MatchesOracle;
using testing_support::Oracle;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The core refuses the file with one of its own errors, saying why.
testing::AssertionResult coreRefuses(const std::string& path, const std::string& saying)
{
    try {
        testing_support::OpenVideoSource(path);
    } catch (const decoder::DecoderError& e) {
        if (lower(e.what()).find(saying) != std::string::npos) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "refused, saying \"" << e.what() << "\" without \"" << saying << "\"";
    } catch (const std::exception& e) {
        return testing::AssertionFailure() << "refused with an error not the core's own: " << e.what();
    }
    return testing::AssertionFailure() << "opened";
}

// What the core says of the file at opening: what the table says a reader must report.
void expectReportsItsRow(const std::string& path, const ContainerSpec& spec)
{
    const decoder::StreamInfo info = testing_support::OpenVideoSource(path)->info();
    EXPECT_EQ(info.frameCount, spec.frames);
    EXPECT_EQ(info.rotation, spec.rotation);
    EXPECT_EQ(info.variableRate, spec.variableRate);
}

class ContainerFrames : public testing::TestWithParam<ContainerSpec> {};

TEST_P(ContainerFrames, CoreGivesTheOraclesFrames)
{
    const ContainerSpec& spec = GetParam();
    const std::string& path = fixtures::ContainerFile(spec);
    if (spec.refusal) {
        EXPECT_TRUE(coreRefuses(path, spec.refusal));
        return;
    }
    const testing_support::OracleFrames& oracle = testing_support::FixtureOracle(spec);
    ASSERT_EQ(oracle.frames.size(), size_t(spec.frames));
    expectReportsItsRow(path, spec);
    EXPECT_TRUE(MatchesOracle(testing_support::CoreOpener(path), oracle));
}

TEST_P(ContainerFrames, LibraryGivesTheOraclesFrames)
{
    const ContainerSpec& spec = GetParam();
    const std::string& path = fixtures::ContainerFile(spec);
    if (spec.refusal) {
        AVIFileInit();
        PAVIFILE file = nullptr;
        EXPECT_NE(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
        EXPECT_EQ(file, nullptr);
        AVIFileExit();
        return;
    }
    const testing_support::OracleFrames& oracle = testing_support::FixtureOracle(spec);
    ASSERT_EQ(oracle.frames.size(), size_t(spec.frames));
    EXPECT_TRUE(MatchesOracle(testing_support::LibraryOpener(path), oracle));
}

INSTANTIATE_TEST_SUITE_P(Table, ContainerFrames, testing::ValuesIn(fixtures::ContainerSpecs()),
                         [](const auto& p) { return std::string(p.param.name); });

class AviTwinFrames : public testing::TestWithParam<ContainerSpec> {};

TEST_P(AviTwinFrames, CoreGivesTheOraclesFrames)
{
    const std::string& twin = fixtures::AviTwinFile(GetParam());
    const testing_support::OracleFrames& oracle = Oracle(twin);
    ASSERT_EQ(oracle.frames.size(), size_t(GetParam().aviTwinFrames));
    EXPECT_TRUE(MatchesOracle(testing_support::CoreOpener(twin), oracle));
}

TEST_P(AviTwinFrames, LibraryGivesTheOraclesFrames)
{
    const std::string& twin = fixtures::AviTwinFile(GetParam());
    const testing_support::OracleFrames& oracle = Oracle(twin);
    ASSERT_EQ(oracle.frames.size(), size_t(GetParam().aviTwinFrames));
    EXPECT_TRUE(MatchesOracle(testing_support::LibraryOpener(twin), oracle));
}

INSTANTIATE_TEST_SUITE_P(Table, AviTwinFrames, testing::ValuesIn(fixtures::ContainerSpecsWithTwins()),
                         [](const auto& p) { return std::string(p.param.name); });

// A jump decodes from the random-access point before the frame, not from the
// start: in every container, with keyframes every 10 frames (B-frames, and an
// open GOP where the codec has them), a jump to frame 55 sends at most the
// packets from frame 50's on, and a few held back by reordering.
TEST(ContainerJumps, DecodeFromTheKeyframeBeforeTheFrame)
{
    const struct {
        const char* file;
        const char* codec;
    } cases[] = {{"jump.mp4", "-c:v libx264 -bf 2"},  {"jump.mov", "-c:v libx264 -bf 2 -x264-params open-gop=1"},
                 {"jump.mkv", "-c:v libx264 -bf 2"},  {"jump.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8"},
                 {"jump.ts", "-c:v mpeg2video -bf 2"}, {"jump.m2ts", "-c:v libx265 -x265-params log-level=0:bframes=2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixtures::ContainerFolder() + "/" + c.file;
        const std::string command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 ") +
                                    "-frames:v 60 -g 10 -keyint_min 10 -sc_threshold 0 " + c.codec + " " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::unique_ptr<decoder::VideoSource> source = testing_support::OpenVideoSource(path);
        ASSERT_EQ(source->info().frameCount, 60);
        const std::vector<int32_t> keys = source->keyframes();
        EXPECT_GE(keys.size(), 5u);
        ASSERT_NE(source->frame(55), nullptr);
        EXPECT_LE(source->chunksDecoded(), 5u + 1 + 16);
    }
}

}  // namespace
