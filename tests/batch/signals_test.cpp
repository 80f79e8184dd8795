// Signals and pipes as a Unix tool takes them, with real signals sent to the
// real program: a stop at its very start still says how far it came, signals
// ignored by whoever started it stay ignored, a second stop still cleans up, a
// third ends it at once, what a killed run left is cleared by the next, and a
// closed pipe for its messages fails no conversion.
#include "platform/files/temporary_file.h"
#include "tests/batch/batch_process.h"
#include "tests/batch/clips.h"
#include "tests/support/expected_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace batch_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

std::string signalName(int number)
{
    return number == SIGTERM ? "SIGTERM" : number == SIGHUP ? "SIGHUP" : "SIGINT";
}

std::vector<std::string> hiddenNames(const fs::path& folder)
{
    std::vector<std::string> hidden;
    for (const std::string& name : FileNames(folder))
        if (name.starts_with(".")) hidden.push_back(name);
    return hidden;
}

// The visible files of a run that ended early: the first ones of the run, as
// many as it says, each the window's file of its frame.
void expectFirstFiles(const fs::path& frames, const std::string& clip, const std::string& stem, size_t written)
{
    std::vector<std::string> names;
    for (const std::string& name : FileNames(frames))
        if (!name.starts_with(".")) names.push_back(name);
    ASSERT_EQ(names.size(), written);
    const auto expected = testing_support::NumberedFiles(stem, 5, 0, testing_support::Positions(1, int32_t(written)));
    const auto reference = ReferenceJpegs(clip, testing_support::Positions(1, int32_t(written)), 70);
    for (const testing_support::ExpectedFile& f : expected) {
        ASSERT_TRUE(fs::exists(frames / f.name)) << f.name;
        ASSERT_TRUE(ReadBytes(frames / f.name) == reference.at(f.position)) << f.name;
    }
}

// The message of a stopped run, and the count of files it gives.
size_t stoppedAfter(const Finished& run, int signal, size_t total)
{
    const std::regex said("avi2orv-batch: interrupted by " + signalName(signal) + " after ([0-9]+) of " +
                          std::to_string(total) + " files");
    std::smatch match;
    const std::vector<std::string> lines = run.errLines();
    if (lines.size() != 2 || !std::regex_match(lines[0], match, said)) {
        ADD_FAILURE() << "stderr: " << run.err;
        return 0;
    }
    const std::string count = match[1].str();
    EXPECT_THAT(lines[1], StartsWith("avi2orv-batch: " + count + " of " + std::to_string(total) + " files written in "));
    return std::stoul(count);
}

void waitFor(const fs::path& file, std::chrono::seconds atMost = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + atMost;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
}

enum class Moment { Held, ConverterLoading };

struct EarlyCase {
    const char* label;
    int signal;
    Moment moment;
};

void PrintTo(const EarlyCase& c, std::ostream* os) { *os << c.label; }

class BatchEarlySignal : public testing::TestWithParam<EarlyCase> {};

// The signal comes as soon as the program holds it back, or once the launcher
// has started the converter, whose libraries take tens of milliseconds to
// load: it still stops the run with its message.
TEST_P(BatchEarlySignal, StopsTheRunWithItsMessage)
{
    const EarlyCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    BatchProcess batch({"--jobs", "4", TestClips().longClip, frames.path().string()}, scratch.path().string());
    if (c.moment == Moment::Held)
        ASSERT_TRUE(batch.holds(c.signal));
    else
        ASSERT_TRUE(batch.runs(AVI2ORV_CONVERTER_PATH));

    batch.signal(c.signal);
    const Finished run = batch.wait();

    EXPECT_EQ(run.exitCode, 128 + c.signal);
    expectFirstFiles(frames.path(), TestClips().longClip, "long", stoppedAfter(run, c.signal, 65540));
    EXPECT_THAT(hiddenNames(frames.path()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchEarlySignal,
                         testing::Values(EarlyCase{"term_as_soon_as_held", SIGTERM, Moment::Held},
                                         EarlyCase{"ctrl_c_as_soon_as_held", SIGINT, Moment::Held},
                                         EarlyCase{"hang_up_while_the_converter_loads", SIGHUP, Moment::ConverterLoading},
                                         EarlyCase{"term_while_the_converter_loads", SIGTERM, Moment::ConverterLoading}),
                         [](const auto& p) { return std::string(p.param.label); });

struct IgnoredCase {
    const char* label;
    std::vector<std::string> through;
    int signal;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.label; }

class BatchIgnoredSignal : public testing::TestWithParam<IgnoredCase> {};

// nohup, and a shell starting a background job, leave the signal ignored: the
// run goes on through it, and a SIGTERM still stops it.
TEST_P(BatchIgnoredSignal, StaysIgnored)
{
    const IgnoredCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    BatchProcess batch({"--jobs", "4", TestClips().longClip, frames.path().string()}, scratch.path().string(),
                       Launch{.through = c.through});
    waitFor(frames.path() / "long00002.jpg");

    batch.signal(c.signal);
    const size_t before = FileNames(frames.path()).size();
    char later[32];
    std::snprintf(later, sizeof later, "long%05zu.jpg", before + 200);
    waitFor(frames.path() / later, 10s);
    batch.signal(SIGTERM);
    const Finished run = batch.wait();

    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    const size_t written = stoppedAfter(run, SIGTERM, 65540);
    EXPECT_GT(written, before + 200);
    expectFirstFiles(frames.path(), TestClips().longClip, "long", written);
}

INSTANTIATE_TEST_SUITE_P(Starters, BatchIgnoredSignal,
                         testing::Values(IgnoredCase{"hang_up_under_nohup", {"nohup"}, SIGHUP},
                                         IgnoredCase{"ctrl_c_in_a_background_job", {"env", "--ignore-signal=INT"}, SIGINT}),
                         [](const auto& p) { return std::string(p.param.label); });

struct SecondCase {
    const char* label;
    int first, second;
};

void PrintTo(const SecondCase& c, std::ostream* os) { *os << c.label; }

class BatchSecondStop : public testing::TestWithParam<SecondCase> {};

// The second signal comes while the frames of 1920x1080 are being encoded: they
// are given up, and the run still removes their temporary files and says how
// far it came.
TEST_P(BatchSecondStop, GivesUpTheFramesBeingEncodedAndStillCleansUp)
{
    const SecondCase& c = GetParam();
    testing_support::TempDir frames, scratch;
    BatchProcess batch({"--jobs", "4", LargeClip(), frames.path().string()}, scratch.path().string());
    waitFor(frames.path() / "large00001.jpg");

    batch.signal(c.first);
    ASSERT_TRUE(batch.took(c.first));
    batch.signal(c.second);
    const Finished run = batch.wait();

    EXPECT_EQ(run.exitCode, 128 + c.first);
    expectFirstFiles(frames.path(), LargeClip(), "large", stoppedAfter(run, c.first, 30));
    EXPECT_THAT(hiddenNames(frames.path()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSecondStop,
                         testing::Values(SecondCase{"ctrl_c_twice", SIGINT, SIGINT},
                                         SecondCase{"term_then_hang_up", SIGTERM, SIGHUP}),
                         [](const auto& p) { return std::string(p.param.label); });

std::string temporaryName(const std::string& target, pid_t pid, uint32_t host)
{
    char name[128];
    std::snprintf(name, sizeof name, ".%s.%ld@%08x-0", target.c_str(), long(pid), unsigned(host));
    return name;
}

pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Three signals taken in turn (held while the process is stopped, they come in
// the order of their numbers): the third ends the program by itself. Whatever
// it left, and what another run of this machine that is gone left, the next
// run removes at once; a young one of another machine it leaves.
TEST(BatchThirdSignal, EndsTheProgramAtOnceAndTheNextRunClearsWhatItLeft)
{
    testing_support::TempDir frames, scratch;
    BatchProcess batch({"--jobs", "4", LargeClip(), frames.path().string()}, scratch.path().string());
    waitFor(frames.path() / "large00001.jpg");
    batch.signal(SIGSTOP);
    for (int number : {SIGHUP, SIGINT, SIGTERM}) batch.signal(number);
    batch.signal(SIGCONT);
    const Finished run = batch.wait();

    EXPECT_EQ(run.exitCode, -SIGTERM);
    EXPECT_THAT(run.errLines(), IsEmpty());
    std::vector<std::string> visible;
    for (const std::string& name : FileNames(frames.path()))
        if (!name.starts_with(".")) visible.push_back(name);
    expectFirstFiles(frames.path(), LargeClip(), "large", visible.size());

    const std::string gone = temporaryName("large00020.jpg", endedProcess(), avi2orv::files::ThisHostTag());
    const std::string elsewhere = temporaryName("large00021.jpg", ::getpid(), avi2orv::files::ThisHostTag() ^ 1);
    for (const std::string& name : {gone, elsewhere}) std::ofstream(frames.path() / name) << "part";
    const Finished next = RunBatch({"--quiet", "--out", "1", LargeClip(), frames.path().string()}, scratch.path().string());
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_THAT(hiddenNames(frames.path()), ElementsAre(elsewhere));
}

// Standard error a pipe nobody reads (`... 2>&1 | head -c 0`): the run writes
// every file and ends with 0.
TEST(BatchClosedPipe, FailsNoConversion)
{
    testing_support::TempDir frames, scratch;
    const Finished run =
        RunBatch({TestClips().mjpeg, frames.path().string()}, scratch.path().string(), Launch{.through = {}, .stderrClosed = true});
    EXPECT_EQ(run.exitCode, 0);
    expectFirstFiles(frames.path(), TestClips().mjpeg, "clipxx", 20);
}

}  // namespace
}  // namespace batch_test
