// Stills appear under their names whole or not at all: written under a hidden
// temporary name and renamed, in the run's order when several threads write.
#include "convert/still_file.h"
#include "convert/still_sequence.h"

#include "platform/errors/errors.h"
#include "platform/files/crash_cleanup.h"
#include "platform/files/temporary_file.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace avi2orv {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

using Bytes = std::vector<uint8_t>;

std::string frameName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%zu.jpg", index);
    return name;
}

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body with writes limited to `bytes` per file, which fails a write
// part-way as a full disk does.
void withFileSizeLimit(rlim_t bytes, const std::function<void()>& body)
{
    testing_support::FileSizeLimit limit(bytes);
    body();
}

struct RefusalCase {
    const char* label;
    std::string name;  // in the test's folder
    std::string reason;
    std::function<void(const fs::path& folder)> prepare;
    std::vector<std::string> left;  // what the folder holds afterwards
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

const RefusalCase kRefusals[] = {
    {"missing_folder", "missing/a.jpg", "No such file or directory", [](const fs::path&) {}, {}},
    {"name_is_a_folder", "a.jpg", "Is a directory", [](const fs::path& f) { fs::create_directory(f / "a.jpg"); },
     {"a.jpg"}},
    {"read_only_file", "a.jpg", "Permission denied",
     [](const fs::path& f) {
         fixtures::writeFile((f / "a.jpg").string(), {1, 2, 3});
         fs::permissions(f / "a.jpg", fs::perms::owner_read);
     },
     {"a.jpg"}},
    {"name_too_long", std::string(252, 'n') + ".jpg", "File name too long", [](const fs::path&) {}, {}},
};

class StillRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(StillRefusal, SaysWhyAndLeavesTheFolderAsItWas)
{
    const RefusalCase& c = GetParam();
    const testing_support::TempDir dir;
    c.prepare(dir.path());
    const std::string path = dir.file(c.name);
    try {
        WriteStill(path, Bytes{7, 7, 7});
        FAIL() << "no error";
    } catch (const FileCreateError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + path + " (" + c.reason + ")");
    }
    EXPECT_EQ(namesIn(dir.path()), c.left);
}

INSTANTIATE_TEST_SUITE_P(Names, StillRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(StillFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("clip00001.jpg");
    fixtures::writeFile(path, Bytes(5000, 1));

    StillFile still(path);
    still.write(Bytes{1, 2, 3});
    EXPECT_EQ(readBytes(path), Bytes(5000, 1));
    const std::vector<std::string> during = namesIn(dir.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".clip00001.jpg." + std::to_string(::getpid()) + "@", 0), 0u) << during[0];
    still.commit();

    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("clip00001.jpg"));
}

// A link at the still's name (planted, or left by someone) is replaced by the
// still; what it points to is never written.
TEST(StillFile, ReplacesALinkAtItsNameWithoutWritingThroughIt)
{
    const testing_support::TempDir dir, elsewhere;
    const std::string path = dir.file("clip00001.jpg"), target = elsewhere.file("precious");
    fixtures::writeFile(target, Bytes{7, 7});
    fs::create_symlink(target, path);
    WriteStill(path, Bytes{1, 2, 3});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(readBytes(target), (Bytes{7, 7}));
}

// The longest name a folder takes, although its temporary name would be longer.
TEST(StillFile, LongestNameIsWritten)
{
    const testing_support::TempDir dir;
    const std::string name = std::string(251, 'n') + ".jpg";
    WriteStill(dir.file(name), Bytes{1});
    EXPECT_THAT(namesIn(dir.path()), ElementsAre(name));
}

TEST(StillFile, LeftUncommittedLeavesNothing)
{
    const testing_support::TempDir dir;
    {
        StillFile opened(dir.file("a.jpg"));
        StillFile written(dir.file("b.jpg"));
        written.write(Bytes(100, 9));
    }
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());
}

TEST(StillFile, WriteCutShortByAFullDiskKeepsTheOldFile)
{
    const testing_support::TempDir dir;
    const std::string path = dir.file("a.jpg");
    fixtures::writeFile(path, {1, 2, 3});
    withFileSizeLimit(1000, [&] {
        try {
            WriteStill(path, Bytes(5000, 9));
            FAIL() << "no error";
        } catch (const FileCreateError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + path + " (File too large)");
        }
    });
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("a.jpg"));
}

// A child that crashes with a still half-way and a scratch file on disk.
TEST(StillFile, CrashLeavesNeitherTemporaryNorScratchFile)
{
    const testing_support::TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        files::RemoveScratchFilesOnCrash();
        StillFile still(dir.file("a.jpg"));
        still.write(Bytes(100, 9));
        const files::ScratchFile swap(dir.file("swap_0.bmp"));
        fixtures::writeFile(swap.path(), {1});
        std::abort();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());
}

// A writer killed half-way leaves its temporary file: the next run in that
// folder removes it at once, its process being gone. The same file made on
// another machine sharing the folder goes only once it is old enough to be
// no one's.
TEST(StillRun, RemovesWhatAKilledWriterLeftAndFlushesAtTheEnd)
{
    const testing_support::TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        StillFile still(dir.file("a.jpg"));
        still.write(Bytes(100, 9));
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    const std::vector<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 1u);
    char otherHost[16];
    std::snprintf(otherHost, sizeof otherHost, "@%08x-0", unsigned(files::ThisHostTag() ^ 1));
    const std::string elsewhere = left[0].substr(0, left[0].find('@')) + otherHost;
    fs::rename(dir.path() / left[0], dir.path() / elsewhere);
    { StillRun fresh(dir.path().string()); }
    EXPECT_THAT(namesIn(dir.path()), ElementsAre(elsewhere));
    fs::rename(dir.path() / elsewhere, dir.path() / left[0]);
    { StillRun fresh(dir.path().string()); }
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());

    std::ofstream(dir.path() / elsewhere) << "part";
    const timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ::utimensat(AT_FDCWD, (dir.path() / elsewhere).c_str(), old, 0);
    StillRun run(dir.path().string());
    EXPECT_THAT(namesIn(dir.path()), IsEmpty());
    WriteStill(dir.file("b.jpg"), Bytes{1});
    EXPECT_NO_THROW(run.finish());
}

TEST(StillRun, FolderThatCannotBeFlushedIsAnError)
{
    const testing_support::TempDir dir;
    StillRun run(dir.file("gone"));
    try {
        run.finish();
        FAIL() << "no error";
    } catch (const OsError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot flush " + dir.file("gone") + " to disk (No such file or directory)");
    }
}

// Frames 0..4 finished in the order 3, 1, 0, 4 (2 never comes): 0 and 1 are put
// in place, 3 and 4 wait for 2 and are discarded.
TEST(StillSequence, CommitsInTheRunsOrderAndStopsAtAHole)
{
    const testing_support::TempDir dir;
    std::atomic<size_t> committed{0};
    std::vector<size_t> seen;
    {
        StillSequence sequence(committed);
        for (size_t index : {3, 1, 0, 4}) {
            StillFile still(dir.file(frameName(index)));
            still.write(Bytes{uint8_t(index)});
            EXPECT_FALSE(sequence.finished(index, std::move(still)));
            seen.push_back(committed.load());
        }
        EXPECT_EQ(namesIn(dir.path()).size(), 4u);  // two in place, two waiting
    }
    EXPECT_THAT(seen, ElementsAre(0, 0, 2, 2));
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("f0.jpg", "f1.jpg"));
}

// Frame 1 is passed over (a run that keeps going after a frame it cannot
// decode): 2 and 3, finished before it was, follow 0 as soon as it is.
TEST(StillSequence, AFramePassedOverGivesItsTurnToTheNext)
{
    const testing_support::TempDir dir;
    std::atomic<size_t> committed{0};
    StillSequence sequence(committed);
    for (size_t index : {3, 0, 2}) {
        StillFile still(dir.file(frameName(index)));
        still.write(Bytes{uint8_t(index)});
        EXPECT_FALSE(sequence.finished(index, std::move(still)));
    }
    EXPECT_EQ(committed.load(), 1u);
    EXPECT_FALSE(sequence.passedOver(1));
    EXPECT_EQ(committed.load(), 3u);
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("f0.jpg", "f2.jpg", "f3.jpg"));
}

TEST(StillSequence, FailedCommitEndsTheSequenceThere)
{
    const testing_support::TempDir dir;
    std::atomic<size_t> committed{0};
    StillSequence sequence(committed);
    auto written = [&](size_t index) {
        StillFile still(dir.file(frameName(index)));
        still.write(Bytes{1});
        return still;
    };
    StillFile second = written(1), third = written(2);
    fs::create_directory(dir.path() / "f1.jpg");  // taken after the still was begun

    EXPECT_FALSE(sequence.finished(2, std::move(third)));
    EXPECT_FALSE(sequence.finished(0, written(0)));
    const auto failure = sequence.finished(1, std::move(second));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->index, 1u);
    EXPECT_EQ(failure->message, "Cannot create file " + dir.file("f1.jpg") + " (Is a directory)");
    EXPECT_FALSE(sequence.finished(3, written(3)));
    EXPECT_EQ(committed.load(), 1u);
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("f0.jpg", "f1.jpg"));
}

}  // namespace
}  // namespace avi2orv
